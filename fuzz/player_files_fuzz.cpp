// libFuzzer: any bytes as one of the player's files, read as the game reads
// it; the first byte chooses data.dat, Slot.txt, Sound.txt or Seats.txt.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/kept_files.h"
#include "app/state.h"
#include "scenes/game/slot_text.h"
#include "scenes/opening/seats_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there is nothing to choose by, and size - 1 would wrap around.
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A first byte of 6 gives 6 % 4 = 2, the sound settings; the reader sees only the bytes after
    // it.
    switch (data[0] % 4) {
        case 0: {
            const int32_t counter = ReadCounterBytes(bytes, 1);
            if (counter < 1) __builtin_trap();
            break;
        }
        case 1: {
            const SlotText slot = ReadSlotText(bytes);
            long long sum = 0;
            for (int i = 0; i < slot.count; ++i) {
                // The LL makes the addition 64-bit, so the limit is 2147483648 instead of an int
                // overflow.
                if (slot.weights[i] < 0 || slot.weights[i] > INT32_MAX + 1LL) __builtin_trap();
                sum += slot.weights[i];
            }
            // The reader's own sum must equal the one added up here in 64 bits.
            if (slot.count > SLOT_WEIGHT_COUNT || sum != slot.sum) __builtin_trap();
            break;
        }
        case 2: {
            SoundSettings settings;
            ReadSoundText(bytes, &settings);
            if (settings.volume < 0 || settings.volume > VOLUME_MAX || settings.volume % VOLUME_STEP != 0)
                __builtin_trap();
            break;
        }
        default: {
            SeatChoice seats = {{0, 0, 0, 0}, SEAT_MEDIUM};
            ReadSeatsText(bytes, seats);
            if (seats.strength < SEAT_WEAK || seats.strength > SEAT_STRONG) __builtin_trap();
            // Entry n may set only its lowest n + 1 bits: for entry 1, 3 >> 2 is 0 and passes,
            // while 4 >> 2 is 1 and traps.
            for (int entry = 0; entry < MENU_ENTRIES; ++entry)
                if (seats.computers[entry] >> (entry + 1) != 0) __builtin_trap();
            break;
        }
    }
    return 0;
}
