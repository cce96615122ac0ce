/*
 * Finds the VmPeak line in the kernel's status file and turns its kilobytes into bytes; 0 without
 * one.
 */
#include "support/memory.h"

#include <fstream>
#include <string>

size_t PeakVirtualBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmPeak:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}
