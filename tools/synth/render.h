// Turns a score into the finished stereo mix: every instrument's notes through
// its level, pan and sidechain dip into the dry bus and the echo and reverb
// sends, the glitch edits, then the master stage.
#pragma once

#include "tools/synth/effects.h"
#include "tools/synth/master.h"
#include "tools/synth/score.h"

#include <string>
#include <vector>

namespace Kovra::Synth {

struct Rendered {
    Stereo mix; // score.totalSamples() frames at score.sampleRate
    MasterResult master;
    int lastAudibleRow = 0; // the last row with sound above -60 dBFS; -1: silent
};

struct RenderOptions {
    // Names of the only instruments to play (a stem, to check one part's
    // level); the master then applies no gain and no loudness target.
    std::vector<std::string> only;
};

Rendered render(const Score& score, const RenderOptions& options = {});

// The last row whose samples rise above `thresholdDb`; -1 when none does.
int lastAudibleRow(const Stereo& mix, const Score& score, double thresholdDb = -60.0);

} // namespace Kovra::Synth
