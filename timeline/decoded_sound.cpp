/*
 * Hands a sound from the decoder filling it to the threads reading it through one atomic count of
 * ready frames, stored with release once the samples are written and loaded with acquire before
 * they are read.
 */
#include "timeline/decoded_sound.h"

#include <algorithm>

namespace Kovra {

int64_t DecodedSound::readyFrames() const
{
    const int64_t filled = ready.load(std::memory_order_acquire);
    return filled < 0 ? frames() : filled;
}

void DecodedSound::waitUntilReady(int64_t frame) const
{
    // finishFilling leaves ready at the length, so waiting for a frame beyond it would never end.
    const int64_t wanted = std::min(frame, frames());
    for (int64_t filled = ready.load(std::memory_order_acquire); filled >= 0 && filled < wanted;
         filled = ready.load(std::memory_order_acquire))
        ready.wait(filled, std::memory_order_acquire);
}

void DecodedSound::beginFilling(int64_t totalFrames)
{
    length = totalFrames;
    samples.reserve(std::size_t(totalFrames) * kChannels);
    ready.store(int64_t(samples.size()) / kChannels, std::memory_order_release);
}

void DecodedSound::publishFilled()
{
    ready.store(int64_t(samples.size()) / kChannels, std::memory_order_release);
    ready.notify_all();
}

void DecodedSound::finishFilling()
{
    samples.resize(std::size_t(length) * kChannels); // within the room reserved: nothing moves
    ready.store(length, std::memory_order_release);
    ready.notify_all();
}

} // namespace Kovra
