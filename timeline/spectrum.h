// The spectrum of the sound around a position: 512 magnitudes of a 1024-sample
// real FFT of the frames that end there, channels averaged, periodic Hann
// window, scaled by 2 / sum(window) so that a full-scale sine centred on a bin
// reads 1.0 there. Bin 0 is the lowest frequency.
#pragma once

#include "timeline/decoded_sound.h"

#include <cstdint>
#include <memory>

namespace Kovra {

class SpectrumAnalyser {
public:
    static constexpr int kSize = 1024;
    static constexpr int kBins = kSize / 2;

    SpectrumAnalyser();
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // Writes out[0..kBins-1]. Frames before the start or past the end of the
    // sound count as silence; a null sound gives all zeros.
    void analyse(const DecodedSound* sound, int64_t endFrame, float* out);

private:
    struct State; // the FFT's plan, the window and scratch buffers
    std::unique_ptr<State> state;
};

} // namespace Kovra
