// A few short texts looked up lately, each by the address it was asked with
// and a copy of its bytes, which must still stand there. A frame asks for the
// same few texts at the same addresses (the scenes' tables, their kept
// buffers): found here, a lookup reads one cache line where a map's chases
// several scattered ones, which after the sleep between frames are no longer
// in the cache. Used by Tr and by the fonts' laid-out texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename Value>
class RecentTexts {
public:
    static constexpr size_t MAX_BYTES = 40;  // a slot is one cache line

    // The value kept for the bytes of text (bytes of them; tag tells apart
    // the keys that share them), or null.
    const Value* Find(const char* text, size_t bytes, uint32_t tag) const {
        const Slot& s = slots_[SlotOf(text, tag)];
        return s.text == text && s.bytes == bytes && s.tag == tag && std::memcmp(s.copy, text, bytes) == 0 ? &s.value
                                                                                                              : nullptr;
    }
    // Keeps value for them, in place of what their slot held; a text too long
    // to copy is not kept.
    void Keep(const char* text, size_t bytes, uint32_t tag, Value value) {
        if (bytes > MAX_BYTES) return;
        Slot& s = slots_[SlotOf(text, tag)];
        s.text = text;
        s.bytes = static_cast<uint32_t>(bytes);
        s.tag = tag;
        s.value = value;
        std::memcpy(s.copy, text, bytes);
    }
    // Called when the values kept may no longer be right.
    void Clear() { slots_ = {}; }

private:
    static constexpr size_t SLOTS = 16;
    struct Slot {
        const char* text = nullptr;
        Value value{};
        uint32_t bytes = 0;
        uint32_t tag = 0;
        char copy[MAX_BYTES];
    };
    static size_t SlotOf(const char* text, uint32_t tag) {
        const auto at = reinterpret_cast<uintptr_t>(text);
        return ((at >> 4) ^ (at >> 10) ^ tag) % SLOTS;
    }
    std::array<Slot, SLOTS> slots_{};
};
