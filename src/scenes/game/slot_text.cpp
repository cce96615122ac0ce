#include "scenes/game/slot_text.h"

#include <cstdint>

namespace {

// Anything above this cannot be part of a weight sum that fits 32 bits.
constexpr long long WEIGHT_CAP = INT32_MAX + 1LL;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One integer from text at *at; false when none stands there.
bool ReadInteger(std::string_view text, size_t* at, long long* out) {
    size_t k = *at;
    while (k < text.size() && IsSpace(text[k])) ++k;
    const bool negative = k < text.size() && text[k] == '-';
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) ++k;
    if (k >= text.size() || !IsDigit(text[k])) return false;
    long long value = 0;
    for (; k < text.size() && IsDigit(text[k]); ++k) {
        value = value * 10 + (text[k] - '0');
        if (value > WEIGHT_CAP) value = WEIGHT_CAP;
    }
    *at = k;
    *out = negative ? -value : value;
    return true;
}

}  // namespace

SlotText ReadSlotText(std::string_view text) {
    SlotText read;
    size_t at = 0;
    long long value;
    while (read.count < SLOT_WEIGHT_COUNT && ReadInteger(text, &at, &value)) {
        read.weights[read.count] = value < 0 ? 0 : value;
        read.sum += read.weights[read.count++];
    }
    return read;
}
