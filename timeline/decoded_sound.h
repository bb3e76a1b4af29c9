// A whole soundtrack decoded into memory: interleaved stereo float frames at
// the output rate, read by the audio thread and the main thread alike. Its
// length is known from the start. A sound may still be filled by a decoder
// of its own: then only its first readyFrames() may be read; the rest comes
// at hundreds of times the playing speed, and a reader that needs frames
// further on waits for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace Kovra {

struct DecodedSound {
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    DecodedSound() = default;
    ~DecodedSound() = default; // a decoder still filling it is stopped first
    DecodedSound(const DecodedSound&) = delete;
    DecodedSound& operator=(const DecodedSound&) = delete;

    // left, right, left, right, ... While a decoder fills them, room for the
    // whole length is reserved, so they never move.
    std::vector<float> samples;

    int64_t frames() const { return length >= 0 ? length : int64_t(samples.size()) / kChannels; }
    double seconds() const { return double(frames()) / kRate; }

    // Frames from the start that may be read: all of them, unless a decoder still fills the sound.
    int64_t readyFrames() const;
    // Returns once the frames before `frame` (or all, if fewer) may be read.
    void waitUntilReady(int64_t frame) const;

    // The decoder's side: the length the sound will have, then each step of
    // filling published, then the end (what a decode that stopped short left
    // out is silence).
    void beginFilling(int64_t totalFrames);
    void publishFilled();
    void finishFilling();

    // Fills the sound; stopped and joined before the samples go.
    std::jthread filler;

private:
    int64_t length = -1;            // -1: as many frames as the samples hold
    std::atomic<int64_t> ready{-1}; // -1: all
};

} // namespace Kovra
