// Loudness and peak measures for the generated sound, after ITU-R BS.1770:
// K-weighting, 400 ms blocks and the two gates. The build's own test uses
// them too, on the decoded files.
#pragma once

#include <vector>

namespace mediagen {

// Channels of equal length, full scale at +-1.
using Channels = std::vector<std::vector<float>>;

// Integrated loudness in LUFS (gated over 400 ms blocks that overlap by
// 75%); -70 for silence or for sound shorter than one block.
double IntegratedLoudness(const Channels& channels, int rate);
// The loudest 400 ms window in LUFS, the sound padded with silence to at
// least one window: the measure for short effects.
double MaxMomentaryLoudness(const Channels& channels, int rate);
// The largest sample magnitude in dBFS (-inf for silence).
double PeakDb(const Channels& channels);

}  // namespace mediagen
