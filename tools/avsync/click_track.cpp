/*
 * Builds a silent buffer with constant-level pulses at evenly spaced rows, and turns frames back
 * into rows. The pulse starts are kept beside the samples for later comparison.
 */
#include "tools/avsync/click_track.h"

#include <algorithm>
#include <cmath>

namespace Kovra::avsync {

namespace {

// A millisecond at half scale: a sharp edge, well above the sink's noise,
// far below clipping.
constexpr double kClickSeconds = 0.001;
constexpr float kClickLevel = 0.5f;

} // namespace

ClickTrack makeClickTrack(double rowsPerSecond, int rowsApart, double seconds)
{
    ClickTrack track;
    track.sound = std::make_unique<DecodedSound>();
    const auto frames = int64_t(std::llround(seconds * DecodedSound::kRate));
    track.sound->samples.assign(size_t(frames) * DecodedSound::kChannels, 0.0f);
    const auto clickFrames = int64_t(std::llround(kClickSeconds * DecodedSound::kRate));
    // rowsApart must be positive, since only a click that no longer fits whole ends the loop.
    for (int row = rowsApart;; row += rowsApart) {
        // Computed afresh from the row, so rounding errors don't add up; at 34.8 rows a second,
        // row 16 starts about 0.46 s in.
        const int64_t start = std::llround(row / rowsPerSecond * DecodedSound::kRate);
        if (start + clickFrames > frames)
            break;
        track.clickFrames.push_back(start);
        std::fill_n(track.sound->samples.begin() + start * DecodedSound::kChannels,
                    clickFrames * DecodedSound::kChannels, kClickLevel);
    }
    return track;
}

double rowOfFrame(int64_t frame, double rowsPerSecond)
{
    return double(frame) / DecodedSound::kRate * rowsPerSecond;
}

} // namespace Kovra::avsync
