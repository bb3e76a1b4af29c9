// Whole-song effects. The render is offline, so each works on complete buffers.
#pragma once

#include "tools/synth/score.h"

#include <vector>

namespace Kovra::Synth {

struct Stereo {
    std::vector<float> left, right;

    explicit Stereo(std::size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    std::size_t size() const { return left.size(); }
};

// Ping-pong echo synced to rows, filtered inside its loop so repeats darken.
// Returns the echoes only.
Stereo pingPongDelay(const Stereo& send, const DelaySettings& settings, const Score& score);

// A feedback delay network with diffused input. Returns the reverb only.
Stereo reverb(const Stereo& send, const ReverbSettings& settings, double sampleRate);

// The glitch edits on the finished mix.
void applyStutter(Stereo& mix, const Stutter& stutter, const Score& score);
void applyTapeStop(Stereo& mix, const TapeStop& stop, const Score& score);

// Second-order Butterworth high-pass: removes DC and sub-sonic rumble.
void highPass(Stereo& mix, double cutoffHz, double sampleRate);

} // namespace Kovra::Synth
