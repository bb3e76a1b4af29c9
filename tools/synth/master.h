// The end of the chain: loudness measured as listeners' players do, and a
// look-ahead limiter that holds the peaks under the ceiling.
#pragma once

#include "tools/synth/effects.h"

namespace Kovra::Synth {

// Integrated loudness in LUFS (K-weighted, 400 ms blocks, absolute gate at
// -70 LUFS, relative gate 10 LU below). -70 when nothing passes the gate.
double integratedLoudness(const Stereo& mix, double sampleRate);

double peakDb(const Stereo& mix);

// Scales the mix by `gainDb` and limits it to `ceilingDb`, in place. The gain
// reduction starts before each peak (no overshoot) and lets go over `release`.
void limit(Stereo& mix, double gainDb, double ceilingDb, double release, double sampleRate);

struct MasterResult {
    double gainDb = 0.0; // applied before the limiter
    double loudness = 0.0; // LUFS, after limiting
    double peakDb = 0.0;
};

// Finds the gain that brings the limited mix to the target loudness (or uses
// the fixed gain when there is none) and applies it with the limiter.
MasterResult master(Stereo& mix, const MasterSettings& settings, double sampleRate);

} // namespace Kovra::Synth
