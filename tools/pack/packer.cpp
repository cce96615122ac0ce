#include "pack/packer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "archive/unpack.h"

namespace {

constexpr int MAX_HASH_BITS = 17;
constexpr uint32_t NONE = 0xFFFFFFFF;
// Candidates looked at for one position: enough to beat a single-probe
// matcher on text without slowing down on long runs.
constexpr int MAX_CHAIN = 48;


// Bytes of a token that copies length bytes from distance back.
int MatchCost(size_t length, size_t distance) {
    const size_t d = distance - 1;
    return 2 + (length - PACKED_MIN_MATCH > 31 ? 1 : 0) + (d < 0x100 ? 1 : d < 0x10000 ? 2 : 3);
}

struct Match {
    size_t length = 0;
    size_t distance = 0;
    long gain = 0;  // bytes saved against literals
};

class Packer {
public:
    // A small input gets a small hash table: it is filled for every block.
    Packer(const uint8_t* data, size_t n)
        : data_(data), n_(n), hashBits_(std::clamp(static_cast<int>(std::bit_width(n)), 8, MAX_HASH_BITS)),
          head_(size_t{1} << hashBits_, NONE), prev_(n) {
        size_t counts[256] = {};
        for (size_t i = 0; i < n; ++i) ++counts[data[i]];
        marker_ = static_cast<uint8_t>(std::min_element(counts, counts + 256) - counts);
        out_.reserve(n + n / 128 + PACKED_HEAD_SIZE);
        out_.resize(PACKED_HEAD_SIZE);
    }

    std::vector<uint8_t> Run() {
        size_t i = 0;
        Match cur = Find(i);
        while (i < n_) {
            if (cur.gain <= 0) {
                Literal(data_[i]);
                Insert(i++);
                cur = Find(i);
                continue;
            }
            Insert(i);
            const Match next = Find(i + 1);
            if (next.gain > cur.gain) {  // a better match starts one byte later
                Literal(data_[i++]);
                cur = next;
                continue;
            }
            Emit(cur);
            for (size_t j = i + 1; j < i + cur.length; ++j) Insert(j);
            i += cur.length;
            cur = Find(i);
        }
        const auto unpacked = static_cast<uint32_t>(n_);
        const auto packed = static_cast<uint32_t>(out_.size());
        std::memcpy(out_.data(), &unpacked, 4);
        std::memcpy(out_.data() + 4, &packed, 4);
        out_[8] = marker_;
        return std::move(out_);
    }

private:
    uint32_t Hash4(const uint8_t* p) const {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return (v * 2654435761u) >> (32 - hashBits_);
    }

    void Insert(size_t i) {
        if (i + 4 > n_) return;
        uint32_t& h = head_[Hash4(data_ + i)];
        prev_[i] = h;
        h = static_cast<uint32_t>(i);
    }

    size_t CommonLength(size_t a, size_t b, size_t limit) const {
        size_t k = 0;
        while (k + 8 <= limit) {
            uint64_t x, y;
            std::memcpy(&x, data_ + a + k, 8);
            std::memcpy(&y, data_ + b + k, 8);
            if (x != y) return k + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
            k += 8;
        }
        while (k < limit && data_[a + k] == data_[b + k]) ++k;
        return k;
    }

    // The match at i that saves most; positions before i are in the chains.
    Match Find(size_t i) const {
        Match best;
        if (i + PACKED_MIN_MATCH > n_) return best;
        const size_t limit = std::min(PACKED_MAX_MATCH, n_ - i);
        uint32_t p = head_[Hash4(data_ + i)];
        for (int steps = 0; p != NONE && steps < MAX_CHAIN; ++steps, p = prev_[p]) {
            const size_t distance = i - p;
            if (distance > PACKED_MAX_DISTANCE) break;
            if (data_[p + best.length] != data_[i + best.length] && best.length < limit) continue;
            const size_t length = CommonLength(p, i, limit);
            if (length < PACKED_MIN_MATCH) continue;
            const long gain = static_cast<long>(length) - MatchCost(length, distance);
            if (gain > best.gain) best = {length, distance, gain};
            if (length == limit) break;
        }
        return best;
    }

    void Literal(uint8_t b) {
        out_.push_back(b);
        if (b == marker_) out_.push_back(b);
    }

    void Emit(const Match& m) {
        const size_t length = m.length - PACKED_MIN_MATCH;
        const size_t distance = m.distance - 1;
        const unsigned width = distance < 0x100 ? 0 : distance < 0x10000 ? 1 : 2;
        const unsigned v = static_cast<unsigned>((length & 31) << 3) | (length > 31 ? 4u : 0u) | width;
        out_.push_back(marker_);
        out_.push_back(static_cast<uint8_t>(v >= marker_ ? v + 1 : v));
        if (length > 31) out_.push_back(static_cast<uint8_t>(length >> 5));
        for (unsigned k = 0; k <= width; ++k) out_.push_back(static_cast<uint8_t>(distance >> (8 * k)));
    }

    const uint8_t* data_;
    size_t n_;
    int hashBits_;
    uint8_t marker_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> prev_;
    std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> PackBlock(const uint8_t* data, size_t n) { return Packer(data, n).Run(); }
