// libFuzzer: any bytes as a message catalogue (.mo), read as the game reads
// its catalogue at start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    catalog::Messages messages;
    std::string error;
    if (!catalog::ParseMo(std::string_view(reinterpret_cast<const char*>(data), size), &messages, &error) &&
        (error.empty() || !messages.empty()))
        __builtin_trap();
    return 0;
}
