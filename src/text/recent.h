// A few short texts looked up lately, each kept whole beside its value in a
// table of its own. A frame asks for the same few texts again (the scenes'
// tables, their kept buffers, a line formatted again on the stack): found
// here, a lookup reads two cache lines where a map's chases several
// scattered ones, which after the sleep between frames are no longer in the
// cache. Used by Tr and by the fonts' laid-out texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <typename Value>
class RecentTexts {
public:
    static constexpr size_t MAX_BYTES = 112;  // a slot is two cache lines

    // The value kept for these bytes of text (tag tells apart the keys that
    // share them), or null.
    const Value* Find(const char* text, size_t bytes, uint32_t tag) const {
        if (bytes > MAX_BYTES) return nullptr;
        const Slot& s = slots_[SlotOf(text, bytes, tag)];
        return s.bytes == bytes && s.tag == tag && std::memcmp(s.copy, text, bytes) == 0 ? &s.value : nullptr;
    }
    // Keeps value for them, in place of what their slot held; a text too long
    // to copy is not kept.
    void Keep(const char* text, size_t bytes, uint32_t tag, Value value) {
        if (bytes > MAX_BYTES) return;
        Slot& s = slots_[SlotOf(text, bytes, tag)];
        s.bytes = static_cast<uint32_t>(bytes);
        s.tag = tag;
        s.value = value;
        std::memcpy(s.copy, text, bytes);
    }
    // Called when the values kept may no longer be right.
    void Clear() { slots_ = {}; }

private:
    static constexpr size_t SLOTS = 32;
    static constexpr uint32_t EMPTY = UINT32_MAX;  // no text has this many bytes here
    struct Slot {
        Value value{};
        uint32_t bytes = EMPTY;
        uint32_t tag = 0;
        char copy[MAX_BYTES];
    };
    // FNV-1a over the bytes and the tag.
    static size_t SlotOf(const char* text, size_t bytes, uint32_t tag) {
        uint32_t h = 2166136261u ^ tag;
        for (size_t i = 0; i < bytes; ++i) h = (h ^ static_cast<uint8_t>(text[i])) * 16777619u;
        return h % SLOTS;
    }
    std::array<Slot, SLOTS> slots_{};
};
