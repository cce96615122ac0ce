/*
 * Measures how loud sound is, from samples to LUFS. KWeightedSquares filters and squares each
 * channel, BlockPowers sums the squares in 100 ms steps and joins four steps to a block, and the
 * two loudness functions either average the blocks through gates or take the loudest. PeakDb
 * stands apart and reads the unfiltered samples.
 */
#include "loudness.h"

#include <algorithm>
#include <cmath>

namespace mediagen {

namespace {

// The two K-weighting stages (a high shelf and a high pass) at any rate,
// from their analogue prototypes by the bilinear transform.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Carries the last two inputs and outputs from call to call, so samples must come in order and
    // each channel needs its own filters.
    double Run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

std::vector<double> KWeightedSquares(const std::vector<float>& in, int rate) {
    const double pi = 3.14159265358979323846;
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    double k = std::tan(pi * f0 / rate);
    // The shelf leaves the lowest frequencies at gain 1 and raises the highest by vh, about 1.585
    // or 4 dB.
    const double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1.0 + k / q + k * k;
    Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(pi * f0 / rate);
    a0 = 1.0 + k / q + k * k;
    Biquad highPass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    std::vector<double> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const double y = highPass.Run(shelf.Run(in[i]));
        out[i] = y * y;
    }
    return out;
}

// Silence maps to a huge negative number, which fails every gate and is raised to -70 by the
// callers.
double ToLufs(double meanSquare) { return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -1e9; }

// Mean squares, summed over the channels, of the 400 ms blocks that start
// every 100 ms. The sound is padded with silence to minFrames first.
std::vector<double> BlockPowers(const Channels& channels, int rate, size_t minFrames) {
    const size_t step = static_cast<size_t>(rate) / 10, block = 4 * step;
    size_t frames = channels.empty() ? 0 : std::max(channels[0].size(), minFrames);
    std::vector<double> sums(frames / step, 0.0);  // energy of each 100 ms step
    for (const auto& ch : channels) {
        const std::vector<double> sq = KWeightedSquares(ch, rate);
        // Channels add up, so the same signal on two reads about 3 dB above one. Samples after the
        // last whole step are dropped.
        for (size_t i = 0; i < sq.size() && i / step < sums.size(); ++i) sums[i / step] += sq[i];
    }
    std::vector<double> powers;
    // Ten steps, one second, give 7 blocks; fewer than four give none. Writing s + 4 avoids an
    // unsigned underflow there.
    for (size_t s = 0; s + 4 <= sums.size(); ++s)
        powers.push_back((sums[s] + sums[s + 1] + sums[s + 2] + sums[s + 3]) / block);
    return powers;
}

}  // namespace

double IntegratedLoudness(const Channels& channels, int rate) {
    const std::vector<double> powers = BlockPowers(channels, rate, 0);
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double p : powers)
            if (ToLufs(p) > gate) {
                sum += p;
                ++n;
            }
        return n ? sum / n : 0.0;
    };
    const double ungated = gatedMean(-70.0);
    if (ungated <= 0) return -70.0;
    // The second gate lies 10 below the first mean. With half the blocks at -20 and half at -40
    // that mean is about -23, so the gate at -33 drops the quiet half and the result is -20.
    return std::max(-70.0, ToLufs(gatedMean(ToLufs(ungated) - 10.0)));
}

double MaxMomentaryLoudness(const Channels& channels, int rate) {
    const std::vector<double> powers = BlockPowers(channels, rate, static_cast<size_t>(rate) * 4 / 10);
    double top = 0;
    for (double p : powers) top = std::max(top, p);
    return std::max(-70.0, ToLufs(top));
}

double PeakDb(const Channels& channels) {
    float peak = 0;
    for (const auto& ch : channels)
        for (float v : ch) peak = std::max(peak, std::abs(v));
    return 20.0 * std::log10(static_cast<double>(peak));
}

}  // namespace mediagen
