/*
 * Mixes the 1024 frames before a position to mono, windows them and scales the magnitudes of their
 * real FFT. State makes the plan, window and scale once; each analyse call overwrites its scratch
 * buffers, so calls on one analyser must not overlap.
 */
#include "timeline/spectrum.h"

#include <kiss_fftr.h>

#include <array>
#include <cmath>
#include <new>
#include <numbers>

namespace Kovra {

struct SpectrumAnalyser::State {
    kiss_fftr_cfg config = nullptr;
    std::array<float, kSize> window{};
    float scale = 0.0f;
    std::array<float, kSize> input{};               // scratch: analysing allocates nothing
    std::array<kiss_fft_cpx, kBins + 1> spectrum{}; // the real FFT's kSize / 2 + 1 bins

    State()
        : config(kiss_fftr_alloc(kSize, 0, nullptr, nullptr))
    {
        if (!config)
            throw std::bad_alloc();
        double sum = 0.0;
        for (int n = 0; n < kSize; ++n) {
            // Periodic, not symmetric: the window repeats seamlessly every kSize samples.
            window[n] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / kSize));
            sum += window[n];
        }
        // The window sums to 512, so the scale is 1/256, which undoes the 256 a full-scale sine
        // centred on a bin reaches.
        scale = float(2.0 / sum);
    }
    ~State() { kiss_fftr_free(config); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

SpectrumAnalyser::SpectrumAnalyser()
    : state(std::make_unique<State>())
{
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

void SpectrumAnalyser::analyse(const DecodedSound* sound, int64_t endFrame, float* out)
{
    State& s = *state;
    const int64_t frames = sound ? sound->frames() : 0;
    if (sound)
        sound->waitUntilReady(endFrame);
    // endFrame itself is excluded: 1000 reads frames -24 to 999, the first 24 as silence.
    const int64_t first = endFrame - kSize;
    for (int n = 0; n < kSize; ++n) {
        const int64_t frame = first + n;
        float mono = 0.0f;
        if (frame >= 0 && frame < frames) {
            const float* at = sound->samples.data() + frame * DecodedSound::kChannels;
            mono = 0.5f * (at[0] + at[1]);
        }
        s.input[n] = mono * s.window[n];
    }
    kiss_fftr(s.config, s.input.data(), s.spectrum.data());
    // The last FFT bin, at half the sample rate, is dropped.
    for (int k = 0; k < kBins; ++k)
        out[k] = std::hypot(s.spectrum[k].r, s.spectrum[k].i) * s.scale;
}

} // namespace Kovra
