#include "timeline/audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kovra {

AudioOutput::AudioOutput()
    : clock(DecodedSound::kRate)
{
}

AudioOutput::~AudioOutput() = default;

void AudioOutput::attach(const DecodedSound* sound)
{
    lockFeed();
    source = sound;
    cursor = 0;
    waitingFrom.reset();
    clock.setLength(sound ? sound->frames() : 0);
    clock.jump(0.0);
    unlockFeed();
}

void AudioOutput::detach()
{
    lockFeed();
    source = nullptr;
    unlockFeed();
}

void AudioOutput::setPlaying(bool play)
{
    lockFeed();
    if (playing && !play) {
        // What was handed over but not heard yet is played again on resuming,
        // so sound and clock pick up together where the listener left off.
        const double held = clock.hold(HeardClock::steadyNanoseconds());
        cursor = int64_t(std::floor(held));
        waitingFrom.reset();
    }
    playing = play;
    unlockFeed();
}

void AudioOutput::seek(int64_t frame)
{
    lockFeed();
    const int64_t frames = source ? source->frames() : 0;
    cursor = std::clamp<int64_t>(frame, 0, frames);
    waitingFrom.reset();
    clock.jump(double(cursor));
    unlockFeed();
}

void AudioOutput::render(float* out, int64_t wanted, std::optional<int64_t> heardAtNanoseconds) noexcept
{
    constexpr int channels = DecodedSound::kChannels;
    if (!playing) {
        std::fill(out, out + wanted * channels, 0.0f); // the clock holds meanwhile
        return;
    }
    const int64_t frames = source ? source->frames() : 0;
    const int64_t start = std::min(cursor, frames);
    // Frames not decoded yet are never waited for here (the decoder runs far
    // ahead of playing): they are silence and the position waits for them.
    const int64_t ready = source ? source->readyFrames() : 0;
    const int64_t given = std::max<int64_t>(0, std::min(wanted, ready - start));
    if (given > 0)
        std::memcpy(out, source->samples.data() + start * channels, size_t(given * channels) * sizeof(float));
    // Past the end: silence, and the position stays at the end.
    std::fill(out + given * channels, out + wanted * channels, 0.0f);
    cursor = start + given;
    if (!heardAtNanoseconds) {
        if (!waitingFrom)
            waitingFrom = start;
        return;
    }
    waitingFrom.reset();
    clock.publish(start, given, *heardAtNanoseconds, HeardClock::steadyNanoseconds());
}

void AudioOutput::heardFrom(int64_t heardAtNanoseconds) noexcept
{
    if (!waitingFrom)
        return;
    clock.publish(*waitingFrom, cursor - *waitingFrom, heardAtNanoseconds, HeardClock::steadyNanoseconds());
    waitingFrom.reset();
}

} // namespace Kovra
