// What the test program holds in memory, from the kernel's own count.
#pragma once

#include <cstddef>

// The largest address space the process has held so far (VmPeak): a large
// allocation or mapping shows here even when it was never touched.
size_t PeakVirtualBytes();
