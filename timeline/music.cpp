#include "timeline/music.h"

#include "engine/exceptions.h"
#include "engine/log.h"
#include "engine/prefetch.h"
#include "timeline/mp3_decoder.h"
#include "timeline/music_backend.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace Kovra {

MusicBackend::MusicBackend(std::unique_ptr<DecodedSound> sound)
    : decoded(std::move(sound))
{
}

MusicBackend::~MusicBackend() = default;

void MusicBackend::spectrum(float* out)
{
    const DecodedSound* sound = decoded.get();
    // The position never passes the sound's end, so the frame number is in range.
    const int64_t endFrame = sound ? std::llround(positionSeconds() * DecodedSound::kRate) : 0;
    analyser.analyse(sound, endFrame, out);
}

LiveMusicBackend::LiveMusicBackend(std::unique_ptr<AudioOutput> outputDevice)
    : MusicBackend(nullptr)
    , output(std::move(outputDevice))
{
}

void MusicBackend::attach(std::unique_ptr<DecodedSound> sound)
{
    decoded = std::move(sound);
}

void LiveMusicBackend::attach(std::unique_ptr<DecodedSound> sound)
{
    output->detach();
    decoded = std::move(sound);
    output->attach(decoded.get());
}

LiveMusicBackend::~LiveMusicBackend()
{
    // The audio thread reads the samples until it is detached from them.
    output->detach();
    decoded.reset();
    output.reset();
}

void LiveMusicBackend::play()
{
    output->setPlaying(true);
}

void LiveMusicBackend::pause(bool paused)
{
    output->setPlaying(!paused);
}

void LiveMusicBackend::setPosition(double seconds)
{
    output->seek(std::llround(seconds * DecodedSound::kRate));
}

std::string LiveMusicBackend::outputName() const
{
    return output->name();
}

double LiveMusicBackend::positionSeconds() const
{
    return output->heardFrames() / DecodedSound::kRate;
}

CallerClockBackend::CallerClockBackend(std::unique_ptr<DecodedSound> sound)
    : MusicBackend(std::move(sound))
{
}

void CallerClockBackend::setPosition(double seconds)
{
    position = seconds;
}

namespace {

// A decode begun ahead of time: opened (the file's index read and its first
// second decoded) or why not; the rest goes on as a prefetch of its own.
struct OpenedTune {
    std::unique_ptr<Mp3Decoding> decoding;
    std::string reason;
};

// The rest of it: the whole sound, or why there is none.
struct DecodedTune {
    std::unique_ptr<DecodedSound> sound;
    std::string reason;
};

std::string prefetchKey(const std::string& path)
{
    return "soundtrack " + path;
}

std::string restKey(const std::string& path)
{
    return "soundtrack rest " + path;
}

[[noreturn]] void failTune(const std::string& file, const std::string& reason)
{
    Log::instance().warning("Cannot decode \"%s\": %s", file.c_str(), reason.c_str());
    throw Kexception("Failed to open tune.");
}

// The sound of the file at path, or the failure "Failed to open tune.". A
// prefetched file is only known to hold sound here: the rest of its decode
// may still be running, and the returned function waits for it (and throws
// the same failure should the rest not decode). Otherwise the whole file is
// decoded now.
std::function<std::unique_ptr<DecodedSound>()> openTune(const char* path)
{
    const std::string file = path ? path : "";
    bool prefetched = false;
    std::shared_ptr<OpenedTune> opened;
    if (Prefetch::running())
        opened = Prefetch::instance().take<OpenedTune>(prefetchKey(file), prefetched);
    // A file already taken by an earlier load is decoded again.
    if (prefetched && opened != nullptr && (opened->decoding || !opened->reason.empty())) {
        if (!opened->decoding)
            failTune(file, opened->reason);
        return [file] {
            bool queued = false;
            const std::shared_ptr<DecodedTune> tune = Prefetch::instance().take<DecodedTune>(restKey(file), queued);
            if (tune == nullptr || !tune->sound)
                failTune(file, tune ? tune->reason : "the decode was lost");
            return std::move(tune->sound);
        };
    }
    std::string reason;
    std::shared_ptr<DecodedSound> sound = decodeMp3(file.c_str(), reason);
    if (!sound)
        failTune(file, reason);
    return [sound = std::move(sound)]() mutable { return std::make_unique<DecodedSound>(std::move(*sound)); };
}

double rowsPerSecondAt(double bpm)
{
    return bpm / 60.0 * 8.0;
}

} // namespace

Music& Music::instance()
{
    static Music music;
    return music;
}

void Music::prefetch(const char* path)
{
    Prefetch::instance().start<OpenedTune>(prefetchKey(path ? path : ""), [file = std::string(path ? path : "")] {
        auto opened = std::make_shared<OpenedTune>();
        opened->decoding = Mp3Decoding::open(file.c_str(), opened->reason);
        // The rest waits behind what start-up needs sooner (the models, the
        // images): the sound is needed first when the music starts.
        if (opened->decoding)
            Prefetch::instance().start<DecodedTune>(restKey(file), [opened] {
                auto tune = std::make_shared<DecodedTune>();
                tune->sound = opened->decoding->finish(tune->reason);
                return tune;
            });
        return opened;
    });
}

Music::Music() = default;

Music::~Music() = default; // the backend frees the stream, then the output

LiveMusicBackend& Music::openLive(double bpm, int bufferFrames)
{
    backend.reset(); // one device at a time
    auto live = std::make_unique<LiveMusicBackend>(AudioOutput::open(bufferFrames));
    LiveMusicBackend& opened = *live;
    backend = std::move(live);
    rowsPerSecondValue = rowsPerSecondAt(bpm);
    return opened;
}

void Music::load(const char* path, double bpm)
{
    pendingSound = nullptr;
    openLive(bpm, AudioOutput::kBufferFrames);
    // A tune that fails leaves the output open, silent, until exit.
    pendingSound = openTune(path);
}

void Music::loadSound(std::unique_ptr<DecodedSound> sound, double bpm, int bufferFrames)
{
    pendingSound = nullptr;
    openLive(bpm, bufferFrames).attach(std::move(sound));
}

void Music::settle() const
{
    if (!pendingSound)
        return;
    const auto take = std::move(pendingSound);
    pendingSound = nullptr;
    backend->attach(take());
}

void Music::play()
{
    settle();
    if (backend)
        backend->play();
}

void Music::loadOffline(const char* path, double bpm)
{
    pendingSound = nullptr;
    backend.reset();
    rowsPerSecondValue = rowsPerSecondAt(bpm);
    auto take = openTune(path);
    backend = std::make_unique<CallerClockBackend>(nullptr);
    pendingSound = std::move(take);
}

void Music::startCallerClock(double bpm)
{
    pendingSound = nullptr;
    backend.reset();
    rowsPerSecondValue = rowsPerSecondAt(bpm);
    backend = std::make_unique<CallerClockBackend>(nullptr);
}

void Music::pause(bool paused)
{
    settle();
    if (backend)
        backend->pause(paused);
}

void Music::setPosition(double seconds)
{
    settle();
    if (!backend)
        return;
    // From 0 to the end of the sound (NaN counts as 0); a caller-set clock
    // over silence has no end.
    double clamped = seconds > 0.0 ? seconds : 0.0;
    if (backend->sound())
        clamped = std::min(clamped, backend->sound()->seconds());
    backend->setPosition(clamped);
}

double Music::row() const
{
    settle();
    return backend ? backend->positionSeconds() * rowsPerSecondValue : 0.0;
}

void Music::getFFT(float* buffer) const
{
    if (!buffer)
        return;
    settle();
    if (!backend) {
        std::fill(buffer, buffer + SpectrumAnalyser::kBins, 0.0f);
        return;
    }
    backend->spectrum(buffer);
}

std::string Music::outputName() const
{
    return backend ? backend->outputName() : std::string();
}

double Music::lengthSeconds() const
{
    settle();
    return backend && backend->sound() ? backend->sound()->seconds() : 0.0;
}

} // namespace Kovra
