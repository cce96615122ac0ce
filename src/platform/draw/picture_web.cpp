// PNG files in the browser: the chunks, filters and pixel formats in our own
// code, the deflate streams through the browser's CompressionStream and
// DecompressionStream. A 2D canvas would premultiply alpha and lose the
// exact colours of translucent pixels; this keeps every byte as libpng
// gives it. Read: 8-bit grey, RGB, palette, grey with alpha and RGBA,
// non-interlaced, a tRNS chunk applied; colour-space chunks are taken as
// sRGB, as the game's pictures are.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/draw/picture.h"

namespace {

// The zlib stream of input, inflated (compress 0) or deflated (1) into out:
// its length, or -1 when the stream is damaged or out is too small.
EM_ASYNC_JS(int, WebZlib, (int compress, const uint8_t* input, size_t size, uint8_t* out, size_t capacity), {
    try {
        // In these browser streams "deflate" means the zlib format, header and checksum included,
        // which is what IDAT data holds.
        const codec = compress ? new CompressionStream("deflate") : new DecompressionStream("deflate");
        // slice copies the input, so the stream does not read the program's memory while it runs.
        const stream = new Blob([HEAPU8.slice(input, input + size)]).stream().pipeThrough(codec);
        const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
        // The size is checked on the complete result, so out is either given all of it or left
        // untouched.
        if (bytes.length > capacity) return -1;
        HEAPU8.set(bytes, out);
        return bytes.length;
    } catch (e) {
        return -1;
    }
});

constexpr uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Crc32(const uint8_t* p, size_t n) {
    // Built on the first call and kept for later ones: entry i is what byte i becomes after eight
    // bit steps.
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The Paeth predictor of the PNG filters.
uint8_t Paeth(int a, int b, int c) {
    // Takes the neighbour nearest to a + b - c, ties going to a, then b. With a 10, b 20 and c 12,
    // p is 18 and the distances are 8, 2 and 6, so b is taken. The sum can leave the range of a
    // byte, hence int.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the filter of each row in place; rows of stride bytes after their
// filter byte, bpp bytes a pixel. false on an unknown filter.
bool Unfilter(std::vector<uint8_t>* data, size_t stride, size_t rows, size_t bpp) {
    uint8_t* prior = nullptr;
    for (size_t y = 0; y < rows; ++y) {
        uint8_t* row = data->data() + y * (stride + 1);
        const uint8_t filter = row[0];
        uint8_t* p = row + 1;
        for (size_t i = 0; i < stride; ++i) {
            // a is the byte one pixel to the left, b the one above, c the one above a; those
            // outside the picture count as 0. They must already be restored, so rows and bytes run
            // forwards.
            const int a = i >= bpp ? p[i - bpp] : 0, b = prior ? prior[i] : 0;
            const int c = prior && i >= bpp ? prior[i - bpp] : 0;
            switch (filter) {
                case 0: break;
                case 1: p[i] = static_cast<uint8_t>(p[i] + a); break;
                case 2: p[i] = static_cast<uint8_t>(p[i] + b); break;
                // The sum is halved in int, so 255 and 254 give 254. Added to a byte of 10 that
                // makes 264, kept as 8: filters work modulo 256.
                case 3: p[i] = static_cast<uint8_t>(p[i] + (a + b) / 2); break;
                case 4: p[i] = static_cast<uint8_t>(p[i] + Paeth(a, b, c)); break;
                default: return false;
            }
        }
        prior = p;
    }
    return true;
}

struct Header {
    uint32_t width = 0, height = 0;
    int colorType = -1;
    std::vector<uint8_t> palette;  // RGBA entries
    std::vector<uint8_t> key;      // tRNS of grey or RGB: the transparent colour's 8-bit samples
    std::vector<uint8_t> idat;
};

int Channels(int colorType) {
    switch (colorType) {
        case 0: case 3: return 1;
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 0;
    }
}

bool ReadChunks(const std::vector<uint8_t>& bytes, Header* h) {
    if (bytes.size() < sizeof SIGNATURE || std::memcmp(bytes.data(), SIGNATURE, sizeof SIGNATURE) != 0) return false;
    size_t at = sizeof SIGNATURE;
    bool ended = false;
    while (!ended) {
        // at never passes bytes.size(), so the subtraction cannot wrap. Twelve bytes are the
        // smallest chunk: length, type and CRC, four each.
        if (bytes.size() - at < 12) return false;
        const uint32_t length = Be32(&bytes[at]);
        if (length > bytes.size() - at - 12) return false;
        const uint8_t* type = &bytes[at + 4];
        const uint8_t* data = type + 4;
        if (Crc32(type, length + 4) != Be32(data + length)) return false;
        const bool first = at == sizeof SIGNATURE;
        at += 12 + size_t{length};
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // !first also refuses a second IHDR, so the colour type cannot change under the chunks
            // that were read by it.
            if (!first || length != 13 || data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return false;
            h->width = Be32(data);
            h->height = Be32(data + 4);
            h->colorType = data[9];
            if (Channels(h->colorType) == 0) return false;
        } else if (first) {
            return false;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length % 3 != 0 || length > 768) return false;
            h->palette.clear();
            // Entries start opaque; a later tRNS may set the alpha of the first ones and be
            // shorter than the palette.
            for (uint32_t i = 0; i < length; i += 3) h->palette.insert(h->palette.end(), {data[i], data[i + 1], data[i + 2], 255});
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            if (h->colorType == 3) {
                if (length > h->palette.size() / 4) return false;
                for (uint32_t i = 0; i < length; ++i) h->palette[i * 4 + 3] = data[i];
            } else if ((h->colorType == 0 && length == 2) || (h->colorType == 2 && length == 6)) {
                // The samples are stored in 16 bits, high byte first. At 8 bits a sample only the
                // low byte counts, so 00 FF becomes 255.
                for (uint32_t i = 0; i < length; i += 2) h->key.push_back(data[i + 1]);
            }
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The IDAT chunks are pieces of one zlib stream, cut at any byte, so they are joined
            // before inflating.
            h->idat.insert(h->idat.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (!(type[0] & 0x20)) {
            // Bit 0x20 makes the first letter lower case, as in gAMA; such chunks are optional and
            // passed over.
            return false;  // a critical chunk we do not know
        }
    }
    return !(h->colorType == 3 && h->palette.empty());
}

}  // namespace

namespace picture {

bool DecodePng(const std::vector<uint8_t>& bytes, int* width, int* height, std::vector<uint8_t>* rgba) {
    Header h;
    if (!ReadChunks(bytes, &h) || h.width == 0 || h.height == 0 || h.width > MAX_SIDE || h.height > MAX_SIDE)
        return false;
    const size_t channels = static_cast<size_t>(Channels(h.colorType));
    const size_t stride = h.width * channels, rows = h.height;
    // Each row has its filter byte in front: an RGB picture 3 wide and 2 high has a stride of 9
    // and needs 2 * 10 = 20 bytes.
    std::vector<uint8_t> data(rows * (stride + 1));
    // Only the exact length will do: a short, overlong or absent stream fails here. At 8 bits a
    // sample, channels is also the bytes a pixel that Unfilter needs.
    if (WebZlib(0, h.idat.data(), h.idat.size(), data.data(), data.size()) != static_cast<int>(data.size()) ||
        !Unfilter(&data, stride, rows, channels))
        return false;
    const size_t n = static_cast<size_t>(h.width) * h.height;
    rgba->resize(n * 4);
    uint8_t* o = rgba->data();
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* p = data.data() + y * (stride + 1) + 1;
        for (size_t x = 0; x < h.width; ++x, p += channels, o += 4) {
            switch (h.colorType) {
                case 0: o[0] = o[1] = o[2] = p[0]; o[3] = 255; break;
                case 2: std::memcpy(o, p, 3); o[3] = 255; break;
                case 3:
                    // The index comes from the file. Four entries make 16 bytes, so index 4 gives
                    // 16 and is refused. rgba is partly filled by then, but width and height are
                    // not yet set.
                    if (size_t{p[0]} * 4 >= h.palette.size()) return false;
                    std::memcpy(o, &h.palette[size_t{p[0]} * 4], 4);
                    break;
                case 4: o[0] = o[1] = o[2] = p[0]; o[3] = p[1]; break;
                default: std::memcpy(o, p, 4); break;
            }
            // Compares the file's own samples, and clears only the alpha; the colour stays.
            if (!h.key.empty() && std::equal(h.key.begin(), h.key.end(), p)) o[3] = 0;
        }
    }
    *width = static_cast<int>(h.width);
    *height = static_cast<int>(h.height);
    return true;
}

bool EncodePngRgb(const uint8_t* rgb, int width, int height, std::vector<uint8_t>* out, std::string* error) {
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb + y * stride, rgb + (y + 1) * stride);
    }
    // zlib's bound on what deflating can make of incompressible data.
    std::vector<uint8_t> packed(raw.size() + (raw.size() >> 3) + (raw.size() >> 6) + 64);
    const int packedSize = WebZlib(1, raw.data(), raw.size(), packed.data(), packed.size());
    if (packedSize < 0) {
        *error = "the browser cannot deflate it";
        return false;
    }
    out->assign(SIGNATURE, SIGNATURE + sizeof SIGNATURE);
    const auto chunk = [out](const char* type, const uint8_t* data, size_t length) {
        PutBe32(out, static_cast<uint32_t>(length));
        // An index, not a pointer, since the inserts may move the buffer. The CRC covers type and
        // data but not the length.
        const size_t start = out->size();
        out->insert(out->end(), type, type + 4);
        out->insert(out->end(), data, data + length);
        PutBe32(out, Crc32(out->data() + start, length + 4));
    };
    std::vector<uint8_t> ihdr;
    PutBe32(&ihdr, static_cast<uint32_t>(width));
    PutBe32(&ihdr, static_cast<uint32_t>(height));
    // Eight bits a sample, colour type 2 (RGB), then compression, filter method and interlacing,
    // all 0: a form DecodePng reads back.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", ihdr.data(), ihdr.size());
    chunk("IDAT", packed.data(), static_cast<size_t>(packedSize));
    chunk("IEND", nullptr, 0);
    return true;
}

}  // namespace picture
