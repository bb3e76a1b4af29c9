// The instruments' sound: each note becomes a short stereo buffer that starts
// on the note's first sample. Mixing, sends and ducking happen later.
#pragma once

#include "tools/synth/score.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Kovra::Synth {

struct StereoBuffer {
    std::vector<float> left, right;

    std::size_t size() const { return left.size(); }
    void resize(std::size_t n)
    {
        left.resize(n, 0.0f);
        right.resize(n, 0.0f);
    }
};

// One hit of a drum-like instrument (every type but synth).
StereoBuffer renderHit(const Instrument& instrument, const Note& note, const Score& score, std::uint64_t seed);

// Every note of a synth. Polyphonic synths hand over one buffer per note;
// mono ones one buffer per unbroken run of notes. `emit` gets the buffer and
// the sample it starts at.
using EmitSound = std::function<void(const StereoBuffer& sound, long long startSample)>;
void renderSynth(const Instrument& instrument, const Score& score, std::uint64_t seed, const EmitSound& emit);

} // namespace Kovra::Synth
