#include "timeline/mp3_decoder.h"

#include "engine/core/huge_pages.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/prefetch.h"

#include <mpg123.h>

#include <algorithm>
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
    std::string path;
    Handle handle;
    std::unique_ptr<DecodedSound> sound;
    std::vector<float> chunk = std::vector<float>(16384);
    std::size_t room = SIZE_MAX; // samples the sound may hold: its length, once known
    bool done = false;
};

Mp3Decoding::Mp3Decoding(std::unique_ptr<State> decodingState)
    : state(std::move(decodingState))
{
}

Mp3Decoding::~Mp3Decoding() = default;

namespace {

// Decodes up to maxFrames more frames (all when negative) into the sound,
// never past its room; false and a reason when the decoder fails.
bool decodeFrames(Mp3Decoding::State& decoding, DecodedSound& sound, int64_t maxFrames, std::string& reason)
{
    std::vector<float>& samples = sound.samples;
    std::vector<float>& chunk = decoding.chunk;
    const std::size_t limit = maxFrames < 0
        ? decoding.room
        : std::min(decoding.room, samples.size() + size_t(maxFrames) * DecodedSound::kChannels);
    while (!decoding.done && samples.size() < limit) {
        size_t bytes = 0;
        const int result = mpg123_read(decoding.handle.get(), chunk.data(), chunk.size() * sizeof(float), &bytes);
        const std::size_t kept = std::min(bytes / sizeof(float), decoding.room - samples.size());
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
        if (result == MPG123_DONE || samples.size() == decoding.room)
            decoding.done = true;
        else if (result != MPG123_NEW_FORMAT && result != MPG123_OK) {
            reason = mpg123_strerror(decoding.handle.get());
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<Mp3Decoding> Mp3Decoding::open(const char* path, std::string& reason)
{
    // The decoder opens the file by its name: a FIFO there would hold it for
    // ever, a link to a device feed it without end.
    if (std::string problem = whyNotReadable(path, kMaxSoundFileBytes); !problem.empty()) {
        reason = std::move(problem);
        return nullptr;
    }
    auto decoding = std::make_unique<State>();
    decoding->path = path;
    decoding->handle = newHandle(reason);
    if (!decoding->handle)
        return nullptr;
    mpg123_handle* mh = decoding->handle.get();

    // One output format whatever the file holds: mono is doubled, other rates
    // are resampled by the decoder.
    const long flags = MPG123_GAPLESS | MPG123_FORCE_STEREO | MPG123_FORCE_FLOAT | MPG123_QUIET;
    if (mpg123_param(mh, MPG123_FLAGS, flags, 0.0) != MPG123_OK
        || mpg123_param(mh, MPG123_FORCE_RATE, DecodedSound::kRate, 0.0) != MPG123_OK
        || mpg123_open(mh, path) != MPG123_OK) {
        reason = mpg123_strerror(mh);
        return nullptr;
    }
    // Before the scan, the length is the one the file's header declares (when
    // it has one); after it, what the file holds. A file cut short plays its
    // first part and then silence, so it is worth a word.
    const off_t declared = mpg123_length(mh);
    if (mpg123_scan(mh) != MPG123_OK) {
        reason = mpg123_strerror(mh);
        return nullptr;
    }
    if (const off_t held = mpg123_length(mh); declared > 0 && held >= 0 && held + DecodedSound::kRate / 10 < declared)
        Log::instance().warning("\"%s\" is cut short: it holds %.1f s of the %.1f s its header declares; silence after",
                                path, double(held) / DecodedSound::kRate, double(declared) / DecodedSound::kRate);

    decoding->sound = std::make_unique<DecodedSound>();
    DecodedSound& sound = *decoding->sound;
    // After the scan the length is exact: the sound gets it from the start.
    if (const off_t expected = mpg123_length(mh); expected > 0) {
        sound.beginFilling(int64_t(expected));
        decoding->room = size_t(expected) * DecodedSound::kChannels;
        adviseHugePages(sound.samples.data(), sound.samples.capacity() * sizeof(float)); // some 50 MB
    }
    // A second's worth tells a file of sound from one of something else.
    if (!decodeFrames(*decoding, sound, DecodedSound::kRate, reason))
        return nullptr;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (sound.samples.empty()) {
        reason = "no MPEG audio found";
        return nullptr;
    }
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || rate != DecodedSound::kRate
        || channels != DecodedSound::kChannels || encoding != MPG123_ENC_FLOAT_32) {
        reason = "the decoder cannot give 44100 Hz stereo float";
        return nullptr;
    }
    sound.publishFilled();
    return std::unique_ptr<Mp3Decoding>(new Mp3Decoding(std::move(decoding)));
}

std::unique_ptr<DecodedSound> Mp3Decoding::finish(std::unique_ptr<Mp3Decoding> decoding, std::string& reason)
{
    State& state = *decoding->state;
    DecodedSound& sound = *state.sound;
    if (!decodeFrames(state, sound, -1, reason))
        return nullptr;
    if (state.room != SIZE_MAX)
        sound.finishFilling();
    else
        sound.samples.resize(size_t(sound.frames()) * DecodedSound::kChannels); // whole frames only
    return std::move(state.sound);
}

std::unique_ptr<DecodedSound> Mp3Decoding::fillWhileRead(std::unique_ptr<Mp3Decoding> decoding, std::string& reason)
{
    if (decoding->state->room == SIZE_MAX) // no length to reserve room for: decoded whole now
        return finish(std::move(decoding), reason);
    std::unique_ptr<DecodedSound> sound = std::move(decoding->state->sound);
    DecodedSound* filled = sound.get();
    // The thread owns the decoder; the sound owns the thread and stops it
    // before its samples go.
    filled->filler = std::jthread([state = std::move(decoding->state), filled](const std::stop_token& stop) {
        // A low priority: this work is needed only ahead of the playing, which
        // it outruns many times over on a tenth of a core, while the start-up
        // and the frames wait for theirs.
        lowerThreadPriority();
        std::string failure;
        bool failed = false;
        while (!state->done && !stop.stop_requested() && !failed) {
            failed = !decodeFrames(*state, *filled, DecodedSound::kRate, failure);
            filled->publishFilled();
        }
        if (stop.stop_requested())
            return;
        if (failed)
            Log::instance().warning("Cannot decode \"%s\" past %.1f s: %s; silence from there", state->path.c_str(),
                                    double(filled->readyFrames()) / DecodedSound::kRate, failure.c_str());
        filled->finishFilling();
    });
    return sound;
}

std::unique_ptr<DecodedSound> decodeMp3(const char* path, std::string& reason)
{
    std::unique_ptr<Mp3Decoding> decoding = Mp3Decoding::open(path, reason);
    return decoding ? Mp3Decoding::finish(std::move(decoding), reason) : nullptr;
}

} // namespace Kovra
