// A whole soundtrack decoded into memory: interleaved stereo float frames at
// the output rate. Written once at load, then only read (by the audio thread
// and the main thread alike).
#pragma once

#include <cstdint>
#include <vector>

namespace Kovra {

struct DecodedSound {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    std::vector<float> samples; // left, right, left, right, ...

    int64_t frames() const { return int64_t(samples.size()) / kChannels; }
    double seconds() const { return double(frames()) / kRate; }
};

} // namespace Kovra
