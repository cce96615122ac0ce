// Packed blocks: the token cases, damaged blocks, and the packer's round
// trip and ratio against LZ4's default mode. The unpacker's cases run on each
// of its builds that this processor can run.
#include <lz4.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/unpack.h"
#include "pack/packer.h"

// A build by its name in GoogleTest's messages (beside UnpackBuild, where
// GoogleTest looks), not by its pointers' bytes.
void PrintTo(const UnpackBuild& build, std::ostream* out) { *out << build.name; }

namespace {

using Bytes = std::vector<uint8_t>;

// A block around a token stream; packedSize counts the head.
Bytes Block(uint32_t unpackedSize, uint8_t marker, const Bytes& stream) {
    Bytes b(9);
    const auto packed = static_cast<uint32_t>(9 + stream.size());
    for (int k = 0; k < 4; ++k) {
        b[k] = static_cast<uint8_t>(unpackedSize >> (8 * k));
        b[4 + k] = static_cast<uint8_t>(packed >> (8 * k));
    }
    b[8] = marker;
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

using UnpackFn = bool (*)(const uint8_t*, size_t, uint8_t*, size_t);

bool UnpackTo(const Bytes& block, Bytes* out, UnpackFn unpack = Unpack) {
    PackedHead head;
    if (!ReadPackedHead(block.data(), block.size(), &head)) return false;
    out->assign(head.unpackedSize, 0xEE);
    return unpack(block.data(), block.size(), out->data(), out->size());
}

class UnpackOn : public testing::TestWithParam<UnpackBuild> {
protected:
    void SetUp() override {
        if (!GetParam().runs()) GTEST_SKIP() << GetParam().name << " does not run on this processor";
    }
    bool To(const Bytes& block, Bytes* out) const { return UnpackTo(block, out, GetParam().unpack); }
};

INSTANTIATE_TEST_SUITE_P(Builds, UnpackOn, testing::ValuesIn(UnpackBuilds().begin(), UnpackBuilds().end()),
                         [](const testing::TestParamInfo<UnpackBuild>& info) { return std::string(info.param.name); });

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Repeat(const std::string& s, size_t times) {
    Bytes b;
    for (size_t i = 0; i < times; ++i) b.insert(b.end(), s.begin(), s.end());
    return b;
}

TEST_P(UnpackOn, TokenCases) {
    const struct {
        const char* what;
        uint8_t marker;
        Bytes stream;
        Bytes expected;
    } cases[] = {
        {"an empty block", 0x00, {}, {}},
        {"literals", 0x00, Text("abc"), Text("abc")},
        {"a doubled marker is one marker byte", 0x61, {0x61, 0x61, 'b', 0x61, 0x61}, Text("aba")},
        {"code 0, distance byte 0: four repeats of the last byte", 0x80, {'x', 0x80, 0x00, 0x00}, Text("xxxxx")},
        {"distance 3, length 7 repeats the pattern", 0x00, {'a', 'b', 'c', 0x00, 0x19, 0x02}, Text("abcabcabca")},
        {"with marker 0x80, raw 0x81 is code value 0x80 (length 20, one distance byte)", 0x80,
         {'a', 'b', 0x80, 0x81, 0x01}, Repeat("ab", 11)},
        {"bits 7-3 and 2 set with length byte 0xFF: the longest match", 0x00, {'z', 0x00, 0xFD, 0xFF, 0x00},
         Repeat("z", 1 + 8195)},
        {"a two-byte distance", 0x00, {'a', 'b', 0x00, 0x02, 0x01, 0x00}, Text("ababab")},
    };
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_TRUE(To(Block(static_cast<uint32_t>(c.expected.size()), c.marker, c.stream), &out)) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

// Random streams of every kind of token, written with the output they
// stand for: literal runs of every length with escaped markers, escapes between tokens,
// matches of every length class with distances of needless width and
// length and distance bytes equal to the marker, and tokens close to the
// end of the block. Unpack's wide steps and look-ahead must give exactly
// what the tokens say.
TEST_P(UnpackOn, MatchesTheTokensOfRandomStreams) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        const auto marker = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random());
        Bytes stream, expected;
        const int tokens = 1 + static_cast<int>(random() % 60);
        for (int t = 0; t < tokens; ++t) {
            const unsigned kind = random() % 4;
            if (kind == 0 || expected.empty()) {
                // Short runs dense with markers, or long ones with few: the
                // sixty-four-byte steps meet the marker anywhere in them.
                const bool longRun = random() % 2 == 0;
                const unsigned markerOdds = longRun ? 150 : 3;
                for (unsigned k = random() % (longRun ? 400 : 40); k-- > 0;) {
                    const auto b = static_cast<uint8_t>(random() % markerOdds == 0 ? marker : random());
                    stream.push_back(b);
                    if (b == marker) stream.push_back(b);
                    expected.push_back(b);
                }
                stream.insert(stream.end(), {marker, marker});
                expected.push_back(marker);
                continue;
            }
            const size_t length = kind == 1 ? 4 + random() % 32 : kind == 2 ? 4 + random() % 200 : 4 + random() % 8192;
            const size_t distance = 1 + (random() % 2 ? random() % std::min<size_t>(expected.size(), 20)
                                                      : random() % expected.size());
            const size_t field = length - 4, d = distance - 1;
            const unsigned width = std::max(d < 0x100 ? 0u : d < 0x10000 ? 1u : 2u, static_cast<unsigned>(random() % 3));
            const unsigned v = static_cast<unsigned>((field & 31) << 3 | (field > 31 ? 4 : 0) | width);
            stream.insert(stream.end(), {marker, static_cast<uint8_t>(v >= marker ? v + 1 : v)});
            if (field > 31) stream.push_back(static_cast<uint8_t>(field >> 5));
            for (unsigned k = 0; k <= width; ++k) stream.push_back(static_cast<uint8_t>(d >> (8 * k)));
            for (size_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
        }
        Bytes out;
        ASSERT_TRUE(To(Block(static_cast<uint32_t>(expected.size()), marker, stream), &out)) << round;
        ASSERT_EQ(out, expected) << round;
        // Cut short anywhere in its last bytes, the same block is damaged:
        // a token runs past its end, or the output falls short.
        for (size_t cut = 1; cut <= std::min<size_t>(stream.size(), 8); ++cut) {
            const Bytes shorter(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(cut));
            EXPECT_FALSE(To(Block(static_cast<uint32_t>(expected.size()), marker, shorter), &out)) << round << " " << cut;
        }
    }
}

TEST_P(UnpackOn, ThreeByteDistanceReachesSixteenMebibytesBack) {
    // 'A', 'B', then B's up to 16777216 bytes, then 4 bytes from 16777216 back.
    Bytes stream = {'A', 'B'};
    size_t made = 2;
    for (; made + 8195 <= 16777216; made += 8195) stream.insert(stream.end(), {0x00, 0xFD, 0xFF, 0x00});
    const size_t rest = 16777216 - made;  // 2049: length field 2045
    const size_t field = rest - 4;
    stream.insert(stream.end(), {0x00, static_cast<uint8_t>(((field & 31) << 3 | 4) + 1),
                                 static_cast<uint8_t>(field >> 5), 0x00});
    stream.insert(stream.end(), {0x00, 0x03, 0xFF, 0xFF, 0xFF});
    Bytes out;
    ASSERT_TRUE(To(Block(16777216 + 4, 0x00, stream), &out));
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[16777215], 'B');
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), Text("ABBB"));
}

TEST_P(UnpackOn, DamagedBlocksAreRefused) {
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"a back-reference before the start", Block(4, 0x00, {0x00, 0x01, 0x00})},
        {"a back-reference further back than the output", Block(8, 0x00, {'a', 'b', 0x00, 0x01, 0x02})},
        {"output beyond unpackedSize", Block(2, 0x00, Text("abc"))},
        {"a match beyond unpackedSize", Block(3, 0x00, {'a', 0x00, 0x01, 0x00})},
        {"output short of unpackedSize", Block(4, 0x00, Text("abc"))},
        {"a marker as the last byte", Block(1, 0x00, {'a', 0x00})},
        {"a length byte missing", Block(40, 0x00, {'a', 0x00, 0x05})},
        {"distance bytes missing", Block(5, 0x00, {'a', 0x00, 0x03, 0x00})},
        {"with marker 0x80, raw 0x7F is code value 0x7F: no such distance width", Block(40, 0x80, {'a', 0x80, 0x7F, 0, 0, 0, 0})},
        {"packedSize below the head", [] { Bytes b = Block(0, 0, {}); b[4] = 5; return b; }()},
        {"packedSize beyond the block", [] { Bytes b = Block(3, 0, Text("abc")); b.pop_back(); return b; }()},
        {"shorter than the head", Bytes(8, 0)},
    };
    for (const auto& c : cases) {
        Bytes out(64, 0);
        PackedHead head;
        const bool headOk = ReadPackedHead(c.block.data(), c.block.size(), &head);
        EXPECT_FALSE(headOk && head.unpackedSize <= out.size() &&
                     GetParam().unpack(c.block.data(), c.block.size(), out.data(), head.unpackedSize))
            << c.what;
    }
    // The buffer must be the block's own size.
    const Bytes block = Block(3, 0x00, Text("abc"));
    Bytes out(4);
    EXPECT_FALSE(GetParam().unpack(block.data(), block.size(), out.data(), 4));
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The repository's own sources: text a packer meets.
std::vector<std::string> SourceTexts() {
    std::vector<std::string> texts;
    for (const char* dir : {"src", "tests", "tools"})
        for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(POTEMARU_SOURCE_DIR) + "/" + dir))
            if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
                texts.push_back(ReadFile(e.path()));
    return texts;
}

TEST(Packer, RoundTrips) {
    std::mt19937 random(7);
    Bytes noise(200000);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    Bytes farRepeat = noise;  // a repeat 200000 bytes back: three-byte distances
    farRepeat.insert(farRepeat.end(), noise.begin(), noise.end());
    Bytes everyValue;
    for (int i = 0; i < 20000; ++i) everyValue.push_back(static_cast<uint8_t>(i * 7));
    Bytes allTexts;  // text across several of the parse's windows
    for (const std::string& text : SourceTexts()) allTexts.insert(allTexts.end(), text.begin(), text.end());
    const std::vector<Bytes> inputs = {
        {}, {42}, Text("abcd"), Bytes(100000, 0), noise, farRepeat, everyValue, Repeat("ab", 30000),
        Text(SourceTexts()[0]), allTexts,
    };
    for (const Bytes& in : inputs) {
        const Bytes block = PackBlock(in.data(), in.size());
        Bytes out;
        ASSERT_TRUE(UnpackTo(block, &out)) << in.size();
        EXPECT_EQ(out, in) << in.size();
    }
    EXPECT_LT(PackBlock(farRepeat.data(), farRepeat.size()).size(), noise.size() + noise.size() / 50);
    EXPECT_LT(PackBlock(Bytes(100000, 0).data(), 100000).size(), 100u);
}

TEST(Packer, PacksTextAtLeastAsWellAsLz4) {
    size_t ours = 0, lz4 = 0;
    for (const std::string& text : SourceTexts()) {
        const size_t packed = PackBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size()).size();
        std::string buffer(static_cast<size_t>(LZ4_compressBound(static_cast<int>(text.size()))), '\0');
        const int theirs = LZ4_compress_default(text.data(), buffer.data(), static_cast<int>(text.size()),
                                                static_cast<int>(buffer.size()));
        ASSERT_GT(theirs, 0);
        // File by file, the token streams: LZ4's bare block keeps its sizes
        // elsewhere, ours carries them in a head of 9 bytes.
        constexpr size_t HEAD = 9;
        if (text.size() >= 4096) {
            EXPECT_LE(packed - HEAD, static_cast<size_t>(theirs)) << text.substr(0, 60);
        }
        ours += packed;
        lz4 += static_cast<size_t>(theirs);
    }
    EXPECT_LE(ours, lz4);
    RecordProperty("packed", std::to_string(ours));
    RecordProperty("lz4", std::to_string(lz4));
}

}  // namespace
