// libFuzzer: any bytes as an archive file, opened, listed and read whole.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("archive", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
    ExerciseArchive("/proc/self/fd/" + std::to_string(fd));
    close(fd);
    return 0;
}
