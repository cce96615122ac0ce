#include "pack/packer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "archive/unpack.h"

namespace {

constexpr int MAX_HASH_BITS = 17;
constexpr uint32_t NONE = 0xFFFFFFFF;
// Candidates looked at for one position.
constexpr int MAX_CHAIN = 128;
// A match this long is taken as soon as it is found: nothing near it can
// save much more, and the positions it covers need no search.
constexpr size_t NICE_MATCH = 256;
// Positions priced together before their tokens are chosen; bounds the
// parse's memory whatever the input's size.
constexpr size_t WINDOW = size_t{1} << 16;

// Prices are in sixteenths of a byte, plus a price for every token (a
// back-reference or an escaped marker byte) for the time the decoder spends
// on it. The first parse takes a token at half a byte, which only breaks
// ties between ways of the same size.
constexpr uint32_t BYTE = 16;
constexpr uint32_t FIRST_TOKEN_PRICE = BYTE / 2;
constexpr uint32_t INFINITE = 0xFFFFFFFF;
// Unpack spends about as long on a token as on copying this many literals
// (a token that breaks a long run of literals, as in sound: 250-400).
constexpr double TOKEN_TIME_IN_LITERALS = 400;
// A token is worth its time when the share of the block's size it saves is
// at least this fraction of the share of the block's decoding time it adds.
constexpr double TIME_WORTH = 1.0 / 12;

// Bytes of a back-reference's distance field.
size_t DistanceWidth(size_t distance) {
    const size_t d = distance - 1;
    return d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
}

// Bytes of a back-reference: marker, code byte, the length byte when the
// length field needs more than five bits, and the distance field.
size_t MatchSize(size_t length, size_t distance) {
    return 2 + (length - PACKED_MIN_MATCH > 31 ? 1 : 0) + DistanceWidth(distance);
}

// A literal byte, or a back-reference when distance is not 0.
struct Token {
    uint32_t length;
    uint32_t distance;
};

// The longest match at a position with the nearest distance, and every
// shorter match that is nearer: for each length the cheapest distance.
struct Candidate {
    uint32_t length;
    uint32_t distance;
};

class Packer {
public:
    // A small input gets a small hash table and parse: they are made for
    // every block.
    Packer(const uint8_t* data, size_t n)
        : data_(data), n_(n), hashBits_(std::clamp(static_cast<int>(std::bit_width(n)), 8, MAX_HASH_BITS)),
          head_(size_t{1} << hashBits_, NONE), prev_(n) {
        const size_t slots = std::min(n, WINDOW) + NICE_MATCH + 1;
        price_.resize(slots);
        step_.resize(slots);
        candidates_.reserve(NICE_MATCH);
        size_t counts[256] = {};
        for (size_t i = 0; i < n; ++i) ++counts[data[i]];
        marker_ = Rarest(counts);
    }

    // Parses the block for size, then prices a token from what that parse
    // shows of the block. A block that packs well has tokens to spare and
    // keeps its parse; in one that barely packs, as sound does, a token
    // that saves a byte or two costs more time than it is worth, and the
    // block is parsed again at its price.
    std::vector<uint8_t> Run() {
        tokenPrice_ = FIRST_TOKEN_PRICE;
        Parse();
        size_t size = 0, tokens = 0, i = 0;
        for (const Token& t : tokens_) {
            const bool escaped = t.distance == 0 && data_[i] == marker_;
            size += t.distance == 0 ? 1 + escaped : MatchSize(t.length, t.distance);
            tokens += t.distance != 0 || escaped;
            i += t.length;
        }
        // In tokens' time: the call itself, the tokens and the literals.
        const double time = 1 + static_cast<double>(tokens) + static_cast<double>(n_) / TOKEN_TIME_IN_LITERALS;
        const auto price = static_cast<uint32_t>(TIME_WORTH * BYTE * static_cast<double>(size) / time);
        if (price >= BYTE) {  // below a byte it would only break ties
            tokenPrice_ = price;
            std::fill(head_.begin(), head_.end(), NONE);
            tokens_.clear();
            Parse();
        }
        return Emit();
    }

private:
    // The tokens of the whole block, then the marker that suits them: any
    // byte may serve, and the one least often left as a literal needs
    // fewest escapes.
    void Parse() {
        for (size_t start = 0; start < n_;) start = ParseWindow(start);
        size_t counts[256] = {};
        size_t i = 0;
        for (const Token& t : tokens_) {
            if (t.distance == 0) ++counts[data_[i]];
            i += t.length;
        }
        if (counts[marker_] > counts[Rarest(counts)]) marker_ = Rarest(counts);
    }

    static uint8_t Rarest(const size_t* counts) {
        return static_cast<uint8_t>(std::min_element(counts, counts + 256) - counts);
    }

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

    // Fills candidates_ with the matches at i, each longer and further back
    // than the one before; positions before i are in the chains.
    void FindMatches(size_t i) {
        candidates_.clear();
        if (i + PACKED_MIN_MATCH > n_) return;
        const size_t limit = std::min(PACKED_MAX_MATCH, n_ - i);
        size_t best = PACKED_MIN_MATCH - 1;
        uint32_t p = head_[Hash4(data_ + i)];
        for (int steps = 0; p != NONE && steps < MAX_CHAIN; ++steps, p = prev_[p]) {
            const size_t distance = i - p;
            if (distance > PACKED_MAX_DISTANCE) break;
            if (data_[p + best] != data_[i + best]) continue;
            const size_t length = CommonLength(p, i, limit);
            if (length <= best) continue;
            best = length;
            candidates_.push_back({static_cast<uint32_t>(length), static_cast<uint32_t>(distance)});
            if (length >= NICE_MATCH || length == limit) break;
        }
    }

    uint32_t MatchPrice(size_t length, size_t distance) const {
        return static_cast<uint32_t>(BYTE * MatchSize(length, distance)) + tokenPrice_;
    }

    uint32_t LiteralPrice(uint8_t b) const { return b == marker_ ? 2 * BYTE + tokenPrice_ : BYTE; }

    // Prices the positions from start on, one window's worth, and keeps the
    // cheapest tokens to reach the last of them; returns where it stopped.
    // price_[k] and step_[k] are for position start + k: the least price
    // of the bytes before it and the last token of that way there.
    size_t ParseWindow(size_t start) {
        const size_t end = std::min(n_, start + WINDOW);
        std::fill(price_.begin(), price_.end(), INFINITE);
        price_[0] = 0;
        for (size_t i = start; i < end; ++i) {
            const size_t k = i - start;
            FindMatches(i);
            Insert(i);
            if (!candidates_.empty() && candidates_.back().length >= NICE_MATCH) {
                const Candidate longest = candidates_.back();
                KeepWayTo(k);
                tokens_.push_back({longest.length, longest.distance});
                for (size_t j = i + 1; j < i + longest.length; ++j) Insert(j);
                return i + longest.length;
            }
            Relax(k + 1, price_[k] + LiteralPrice(data_[i]), {1, 0});
            size_t length = PACKED_MIN_MATCH;
            for (const Candidate& c : candidates_) {
                for (; length <= c.length; ++length)
                    Relax(k + length, price_[k] + MatchPrice(length, c.distance), {static_cast<uint32_t>(length), c.distance});
            }
        }
        KeepWayTo(end - start);
        return end;
    }

    void Relax(size_t k, uint32_t price, Token step) {
        if (price < price_[k]) {
            price_[k] = price;
            step_[k] = step;
        }
    }

    // Appends the tokens of the cheapest way to position start + k.
    void KeepWayTo(size_t k) {
        const size_t first = tokens_.size();
        while (k > 0) {
            tokens_.push_back(step_[k]);
            k -= step_[k].length;
        }
        std::reverse(tokens_.begin() + static_cast<std::ptrdiff_t>(first), tokens_.end());
    }

    std::vector<uint8_t> Emit() const {
        std::vector<uint8_t> out(PACKED_HEAD_SIZE);
        out.reserve(n_ + n_ / 128 + PACKED_HEAD_SIZE);
        size_t i = 0;
        for (const Token& t : tokens_) {
            if (t.distance == 0) {
                out.push_back(data_[i]);
                if (data_[i] == marker_) out.push_back(marker_);
            } else {
                const size_t length = t.length - PACKED_MIN_MATCH;
                const size_t distance = t.distance - 1;
                const size_t width = DistanceWidth(t.distance);
                const unsigned v = static_cast<unsigned>((length & 31) << 3 | (length > 31 ? 4 : 0) | (width - 1));
                out.push_back(marker_);
                out.push_back(static_cast<uint8_t>(v >= marker_ ? v + 1 : v));
                if (length > 31) out.push_back(static_cast<uint8_t>(length >> 5));
                for (size_t k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(distance >> (8 * k)));
            }
            i += t.length;
        }
        const auto unpacked = static_cast<uint32_t>(n_);
        const auto packed = static_cast<uint32_t>(out.size());
        std::memcpy(out.data(), &unpacked, 4);
        std::memcpy(out.data() + 4, &packed, 4);
        out[8] = marker_;
        return out;
    }

    const uint8_t* data_;
    size_t n_;
    int hashBits_;
    uint8_t marker_;
    uint32_t tokenPrice_;
    std::vector<uint32_t> head_;
    std::vector<uint32_t> prev_;
    std::vector<Candidate> candidates_;
    std::vector<uint32_t> price_;
    std::vector<Token> step_;
    std::vector<Token> tokens_;
};

}  // namespace

std::vector<uint8_t> PackBlock(const uint8_t* data, size_t n) { return Packer(data, n).Run(); }
