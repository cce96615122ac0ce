/*
 * Makes sound files in memory from a Tone, so tests need no recorded ones. ToneSamples computes
 * interleaved 16-bit samples; OggFile and Mp3File compress them with libvorbis and LAME, while
 * WavFile wraps whatever samples it is given. Each returns the bytes of a whole file. The two
 * encoders throw std::runtime_error when their settings are refused.
 */
#include "support/soundgen.h"

#include <lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>

namespace {

// Lowest byte first, whatever the machine's own order: 44100, or 0xAC44, in four bytes is 44 AC 00
// 00.
void PutLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Takes every page the stream has ready; flush forces out a partial one.
void TakePages(ogg_stream_state& os, std::string& out, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
}

}  // namespace

std::vector<int16_t> ToneSamples(const Tone& tone) {
    // A frame is one sample for each channel: half a second at 44100 is 22050 frames, and 44100
    // samples in stereo.
    const auto frames = static_cast<size_t>(std::llround(tone.seconds * tone.rate));
    std::vector<int16_t> samples(frames * static_cast<size_t>(tone.channels));
    // A fixed seed, so the same tone gives the same noise on every call.
    std::minstd_rand random(1);
    std::uniform_real_distribution<double> noise(-tone.noise, tone.noise);
    for (size_t i = 0; i < frames; ++i) {
        const double v = tone.amplitude * std::sin(2 * std::numbers::pi * tone.hz * static_cast<double>(i) / tone.rate);
        // The sine is the same in each channel, but noise is drawn anew for each sample. The sum
        // is clamped to -1..1 before scaling, so it cannot overflow 16 bits.
        for (int c = 0; c < tone.channels; ++c)
            samples[i * tone.channels + c] =
                static_cast<int16_t>(std::lround(32767.0 * std::clamp(v + (tone.noise > 0 ? noise(random) : 0.0), -1.0, 1.0)));
    }
    return samples;
}

std::string WavFile(int rate, int channels, const std::vector<int16_t>& samples) {
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the fmt chunk and 8
    // for the data chunk's header make 36. With 100 samples it is 236, in a file of 244 bytes.
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, static_cast<uint32_t>(channels), 2);
    PutLe(out, static_cast<uint32_t>(rate), 4);
    // Bytes a second, then bytes a frame: 44100 Hz stereo gives 176400 and 4.
    PutLe(out, static_cast<uint32_t>(rate * channels * 2), 4);
    PutLe(out, static_cast<uint32_t>(channels * 2), 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    for (int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
    return out;
}

std::string OggFile(const Tone& tone) {
    const std::vector<int16_t> pcm = ToneSamples(tone);
    const size_t frames = pcm.size() / static_cast<size_t>(tone.channels);
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, tone.channels, tone.rate, 0.4f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);

    std::string out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushed so that the audio starts on a page of its own, as Ogg Vorbis requires after the
    // three headers.
    TakePages(os, out, true);

    // Feeds frames [from, from + n); n = 0 marks the end. Then encodes what is ready.
    auto feed = [&](size_t from, int n) {
        if (n > 0) {
            // libvorbis lends a buffer with one array for each channel, so the interleaved samples
            // are split here and scaled to -1..1.
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < tone.channels; ++c)
                    buffer[c][i] = static_cast<float>(pcm[(from + static_cast<size_t>(i)) * tone.channels + c]) / 32768.0f;
        }
        // Tells the encoder how many frames were put in the buffer; 0 ends the stream, and the
        // last packet is then marked as such.
        vorbis_analysis_wrote(&vd, n);
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                // Takes full pages only; what is left over waits in the stream for the final
                // flush.
                TakePages(os, out, false);
            }
        }
    };
    constexpr size_t CHUNK = 1024;
    // The last piece may be shorter: 2500 frames go in as 1024, 1024 and 452.
    for (size_t from = 0; from < frames; from += CHUNK) feed(from, static_cast<int>(std::min(CHUNK, frames - from)));
    feed(frames, 0);
    TakePages(os, out, true);

    // Taken down in reverse order, with vi last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::string Mp3File(const Tone& tone) {
    std::vector<int16_t> pcm = ToneSamples(tone);
    const int frames = static_cast<int>(pcm.size() / static_cast<size_t>(tone.channels));
    lame_global_flags* gf = lame_init();
    lame_set_in_samplerate(gf, tone.rate);
    lame_set_out_samplerate(gf, tone.rate);
    lame_set_num_channels(gf, tone.channels);
    lame_set_mode(gf, tone.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(gf, vbr_default);
    lame_set_VBR_quality(gf, 4);
    lame_set_bWriteVbrTag(gf, 1);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("lame_init_params");
    }
    // LAME's worst case for one call is 1.25 times the frames plus 7200 bytes; the rest is room
    // for the flush, which writes into the same buffer. For 44100 frames that makes 78709 bytes.
    std::vector<unsigned char> out(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
    // The length passed is in frames, not array entries. For mono the one channel serves as both
    // left and right.
    int n = tone.channels == 1
                ? lame_encode_buffer(gf, pcm.data(), pcm.data(), frames, out.data(), static_cast<int>(out.size()))
                : lame_encode_buffer_interleaved(gf, pcm.data(), frames, out.data(), static_cast<int>(out.size()));
    // Flushes behind the n bytes already written; after a failed encode n is negative and no
    // offset, so the flush is skipped.
    const int tail = n >= 0 ? lame_encode_flush(gf, out.data() + n, static_cast<int>(out.size()) - n) : -1;
    if (n < 0 || tail < 0) {
        lame_close(gf);
        throw std::runtime_error("lame_encode");
    }
    out.resize(static_cast<size_t>(n + tail));
    // The LAME tag, with the exact length, replaces the empty first frame.
    unsigned char tag[2880];
    // Asked for after the flush, when the whole length is known, and before lame_close, which
    // frees the state it is read from.
    const size_t tagBytes = lame_get_lametag_frame(gf, tag, sizeof tag);
    lame_close(gf);
    if (tagBytes == 0 || tagBytes > out.size()) throw std::runtime_error("lame_get_lametag_frame");
    // Written over the start in place, so the audio frames behind it do not move.
    std::memcpy(out.data(), tag, tagBytes);
    return std::string(out.begin(), out.end());
}
