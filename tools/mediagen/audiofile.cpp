/*
 * Encodes float samples into WAV, Ogg Vorbis and MP3 files. Each writer builds the complete file
 * in memory and only then hands it to WriteFile, so a refused encoder setting leaves the path
 * untouched. Samples pass through ToPcm in all three, which gives them the same clamping and the
 * same 16-bit steps. Failures come back as false with a message in error.
 */
#include "audiofile.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace mediagen {

namespace {

// Scaling by 32767 keeps both ends in range: 1 gives 32767 and -1 gives -32767. Without the clamp
// a louder sample would not fit 16 bits.
int16_t ToPcm(float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes, std::string* error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = path + ": cannot be written: " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes
    // what stdio still holds, so a full disk may show only here.
    if (std::fclose(f) != 0 || !ok) {
        *error = path + ": write failed: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Low byte first, as WAV wants: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void Put(std::vector<unsigned char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Takes exactly four characters without a terminator, so a tag must have at least four; "fmt "
// needs its space.
void Put(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool WriteWav(const std::string& path, const std::vector<float>& mono, std::string* error) {
    const auto dataBytes = static_cast<uint32_t>(mono.size() * 2);
    std::vector<unsigned char> out;
    Put(out, "RIFF");
    // The size of what follows this field: 4 for WAVE, 24 for the format chunk and 8 for the data
    // chunk's head make 36. With 100 samples it is 236.
    Put(out, 36 + dataBytes, 4);
    Put(out, "WAVE");
    Put(out, "fmt ");
    Put(out, 16, 4);
    Put(out, 1, 2);  // PCM
    Put(out, 1, 2);  // channels
    Put(out, RATE, 4);
    Put(out, RATE * 2, 4);
    Put(out, 2, 2);   // bytes a frame
    Put(out, 16, 2);  // bits a sample
    Put(out, "data");
    Put(out, dataBytes, 4);
    for (float v : mono) Put(out, static_cast<uint16_t>(ToPcm(v)), 2);
    return WriteFile(path, out, error);
}

bool WriteOgg(const std::string& path, const Audio& audio, const std::string& title, int serial, std::string* error) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, RATE, 0.4f) != 0) {
        vorbis_info_clear(&info);
        *error = path + ": the Vorbis encoder refuses its settings";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "TITLE", title.c_str());
    vorbis_comment_add_tag(&comment, "ARTIST", "potemaru-mediagen");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    std::vector<unsigned char> out;
    // Without flush only filled pages are taken; with it the packets still waiting are forced onto
    // a page.
    auto takePages = [&](bool flush) {
        ogg_page page;
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    takePages(true);  // the headers stand on pages of their own
    const size_t chunk = 4096;
    // The loop ends at the break, not by a condition, because the encoder needs one more round
    // with n = 0. 10000 frames go in as 4096, 4096, 1808 and 0.
    for (size_t at = 0;; at += chunk) {
        const size_t n = at < audio.frames() ? std::min(chunk, audio.frames() - at) : 0;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            // Quantized to 16 bits first, as every other file of the game is.
            for (size_t i = 0; i < n; ++i) {
                buffer[0][i] = ToPcm(audio.left[at + i]) / 32768.0f;
                buffer[1][i] = ToPcm(audio.right[at + i]) / 32768.0f;
            }
        }
        // Writing 0 samples tells the encoder that the sound is over, and the loop below then
        // drains its last blocks.
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        // A chunk can yield no block or several, and a block's packets come only by way of the
        // bitrate stage.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                takePages(false);
            }
        }
        if (n == 0) break;
    }
    takePages(true);
    // The info is cleared last, since the encoder state set up from it still refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return WriteFile(path, out, error);
}

bool WriteMp3(const std::string& path, const Audio& audio, std::string* error) {
    lame_global_flags* lame = lame_init();
    if (!lame) {
        *error = "the MP3 encoder does not start";
        return false;
    }
    lame_set_in_samplerate(lame, RATE);
    lame_set_out_samplerate(lame, RATE);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, 160);
    lame_set_quality(lame, 5);
    // Reserves a frame at the start for the encoder tag, which is filled in after the flush.
    lame_set_bWriteVbrTag(lame, 1);
    // Keeps the encoder from putting an ID3 tag in front, so the reserved frame is at the very
    // start of out.
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        *error = path + ": the MP3 encoder refuses its settings";
        return false;
    }
    std::vector<unsigned char> out;
    const size_t chunk = 8192;
    // LAME's stated worst case for one call, 1.25 bytes a sample plus 7200: here 10240 + 7200 =
    // 17440.
    std::vector<unsigned char> buffer(chunk * 5 / 4 + 7200);
    std::vector<short> left(chunk), right(chunk);
    for (size_t at = 0; at < audio.frames(); at += chunk) {
        const size_t n = std::min(chunk, audio.frames() - at);
        for (size_t i = 0; i < n; ++i) {
            left[i] = ToPcm(audio.left[at + i]);
            right[i] = ToPcm(audio.right[at + i]);
        }
        const int got = lame_encode_buffer(lame, left.data(), right.data(), static_cast<int>(n), buffer.data(),
                                           static_cast<int>(buffer.size()));
        // Only a negative result is an error. Zero is normal, as the encoder holds samples back
        // until it has a frame.
        if (got < 0) {
            lame_close(lame);
            *error = path + ": MP3 encoding failed";
            return false;
        }
        out.insert(out.end(), buffer.data(), buffer.data() + got);
    }
    // Brings out the samples held back and the final padded frame. It must come before the tag is
    // asked for.
    const int rest = lame_encode_flush(lame, buffer.data(), static_cast<int>(buffer.size()));
    if (rest > 0) out.insert(out.end(), buffer.data(), buffer.data() + rest);
    // The first frame was left empty for the tag, which is known only now.
    const size_t tagBytes = lame_get_lametag_frame(lame, buffer.data(), buffer.size());
    // Overwrites the reserved frame in place, so the length stays the same. The size check keeps
    // the copy inside out.
    if (tagBytes > 0 && tagBytes <= out.size()) std::memcpy(out.data(), buffer.data(), tagBytes);
    lame_close(lame);
    return WriteFile(path, out, error);
}

}  // namespace mediagen
