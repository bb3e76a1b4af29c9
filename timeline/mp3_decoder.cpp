#include "timeline/mp3_decoder.h"

#include <mpg123.h>
#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace Kovra {

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

// Filling a fresh buffer of some 50 MB faults its pages in one by one, and on
// a virtual machine that costs more than the decoding: huge pages, where the
// system offers them on request, take the faults 512 pages at a time.
void askForHugePages(const void* start, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kHuge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // a refusal costs nothing
}

Handle newHandle(std::string& reason)
{
    // Required before any handle by older library versions; harmless since.
    static const int initialised = mpg123_init();
    if (initialised != MPG123_OK) {
        reason = mpg123_plain_strerror(initialised);
        return nullptr;
    }
    int error = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &error));
    if (!handle)
        reason = mpg123_plain_strerror(error);
    return handle;
}

} // namespace

struct Mp3Decoding::State {
    Handle handle;
    std::unique_ptr<DecodedSound> sound;
    std::vector<float> chunk = std::vector<float>(16384);
    bool done = false;
};

Mp3Decoding::Mp3Decoding(std::unique_ptr<State> decodingState)
    : state(std::move(decodingState))
{
}

Mp3Decoding::~Mp3Decoding() = default;

namespace {

// Decodes up to maxFrames more frames (all when negative) into the sound;
// false and a reason when the decoder fails.
bool decodeFrames(mpg123_handle* mh, DecodedSound& sound, std::vector<float>& chunk, int64_t maxFrames, bool& done,
                  std::string& reason)
{
    const std::size_t limit = maxFrames < 0 ? SIZE_MAX : sound.samples.size() + size_t(maxFrames) * DecodedSound::kChannels;
    while (!done && sound.samples.size() < limit) {
        size_t bytes = 0;
        const int result = mpg123_read(mh, chunk.data(), chunk.size() * sizeof(float), &bytes);
        sound.samples.insert(sound.samples.end(), chunk.begin(), chunk.begin() + bytes / sizeof(float));
        if (result == MPG123_DONE)
            done = true;
        else if (result != MPG123_NEW_FORMAT && result != MPG123_OK) {
            reason = mpg123_strerror(mh);
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<Mp3Decoding> Mp3Decoding::open(const char* path, std::string& reason)
{
    auto decoding = std::make_unique<State>();
    decoding->handle = newHandle(reason);
    if (!decoding->handle)
        return nullptr;
    mpg123_handle* mh = decoding->handle.get();

    // One output format whatever the file holds: mono is doubled, other rates
    // are resampled by the decoder.
    const long flags = MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_FORCE_FLOAT | MPG123_QUIET;
    if (mpg123_param(mh, MPG123_FLAGS, flags, 0.0) != MPG123_OK
        || mpg123_param(mh, MPG123_FORCE_RATE, DecodedSound::kRate, 0.0) != MPG123_OK
        || mpg123_open(mh, path) != MPG123_OK
        || mpg123_scan(mh) != MPG123_OK) {
        reason = mpg123_strerror(mh);
        return nullptr;
    }

    decoding->sound = std::make_unique<DecodedSound>();
    DecodedSound& sound = *decoding->sound;
    const off_t expected = mpg123_length(mh);
    if (expected > 0) {
        sound.samples.reserve(size_t(expected) * DecodedSound::kChannels);
        askForHugePages(sound.samples.data(), sound.samples.capacity() * sizeof(float));
    }
    // A second's worth tells a file of sound from one of something else.
    if (!decodeFrames(mh, sound, decoding->chunk, DecodedSound::kRate, decoding->done, reason))
        return nullptr;
    if (sound.samples.empty()) {
        reason = "no MPEG audio found";
        return nullptr;
    }
    return std::unique_ptr<Mp3Decoding>(new Mp3Decoding(std::move(decoding)));
}

std::unique_ptr<DecodedSound> Mp3Decoding::finish(std::string& reason)
{
    if (!state->sound) {
        reason = "the sound was taken already";
        return nullptr;
    }
    mpg123_handle* mh = state->handle.get();
    DecodedSound& sound = *state->sound;
    if (!decodeFrames(mh, sound, state->chunk, -1, state->done, reason))
        return nullptr;

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate != DecodedSound::kRate
        || channels != DecodedSound::kChannels || encoding != MPG123_ENC_FLOAT_32) {
        reason = "the decoder cannot give 44100 Hz stereo float";
        return nullptr;
    }
    if (sound.frames() == 0) {
        reason = "no MPEG audio found";
        return nullptr;
    }
    sound.samples.resize(size_t(sound.frames()) * DecodedSound::kChannels); // whole frames only
    state->handle.reset();
    return std::move(state->sound);
}

std::unique_ptr<DecodedSound> decodeMp3(const char* path, std::string& reason)
{
    std::unique_ptr<Mp3Decoding> decoding = Mp3Decoding::open(path, reason);
    return decoding ? decoding->finish(reason) : nullptr;
}

} // namespace Kovra
