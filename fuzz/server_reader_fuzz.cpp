// libFuzzer: any bytes as one message to the relay server, read as the
// server reads each message; what is read must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Message m;
    const ReadError error = ReadMessage(data, size, &m);
    if (ReadErrorName(error)[0] == '?') __builtin_trap();
    if (error != READ_OK) return 0;
    uint8_t out[MAX_MESSAGE];
    if (WriteMessage(m, out) != size || std::memcmp(out, data, size) != 0) __builtin_trap();
    return 0;
}
