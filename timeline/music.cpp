#include "timeline/music.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"
#include "engine/core/prefetch.h"
#include "timeline/mp3_decoder.h"
#include "timeline/music_backend.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kovra {

MusicBackend::MusicBackend(std::unique_ptr<DecodedSound> sound)
    : decoded(std::move(sound))
{
}

MusicBackend::~MusicBackend() = default;

void MusicBackend::spectrumAt(float* out, double seconds)
{
    const DecodedSound* sound = decoded.get();
    // The position never passes the sound's end, so the frame number is in range.
    const int64_t endFrame = sound ? std::llround(seconds * DecodedSound::kRate) : 0;
    analyser.analyse(sound, endFrame, out);
}

LiveMusicBackend::LiveMusicBackend(std::unique_ptr<AudioOutput> outputDevice)
    : MusicBackend(nullptr)
    , output(std::move(outputDevice))
{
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

// A decode done ahead of time: the sound, or why there is none.
struct DecodedTune {
    std::unique_ptr<DecodedSound> sound;
    std::string reason;
};

std::string prefetchKey(const std::string& path)
{
    return "soundtrack " + path;
}

std::unique_ptr<DecodedSound> decodeTune(const char* path)
{
    const std::string file = path ? path : "";
    bool prefetched = false;
    std::shared_ptr<DecodedTune> tune;
    if (Prefetch::running())
        tune = Prefetch::instance().take<DecodedTune>(prefetchKey(file), prefetched);
    // A sound already taken by an earlier load of the same file is decoded again.
    if (!prefetched || tune == nullptr || (!tune->sound && tune->reason.empty())) {
        tune = std::make_shared<DecodedTune>();
        tune->sound = decodeMp3(file.c_str(), tune->reason);
    }
    if (!tune->sound) {
        Log::instance().warning("Cannot decode \"%s\": %s", file.c_str(), tune->reason.c_str());
        throw Kexception("Failed to open tune.");
    }
    return std::move(tune->sound);
}

} // namespace

Music& Music::instance()
{
    static Music music;
    return music;
}

void Music::prefetch(const char* path)
{
    // Done once the file is known to hold sound: the sound decodes the rest
    // itself while it is read (see DecodedSound).
    Prefetch::instance().start<DecodedTune>(prefetchKey(path ? path : ""), [file = std::string(path ? path : "")] {
        auto tune = std::make_shared<DecodedTune>();
        if (std::unique_ptr<Mp3Decoding> decoding = Mp3Decoding::open(file.c_str(), tune->reason))
            tune->sound = Mp3Decoding::fillWhileRead(std::move(decoding), tune->reason);
        return tune;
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
    LiveMusicBackend& live = openLive(bpm, AudioOutput::kBufferFrames);
    // A tune that fails leaves the output open, silent, until exit.
    live.attach(decodeTune(path));
}

void Music::loadSound(std::unique_ptr<DecodedSound> sound, double bpm, int bufferFrames)
{
    openLive(bpm, bufferFrames).attach(std::move(sound));
}

void Music::play()
{
    if (backend)
        backend->play();
}

void Music::loadOffline(const char* path, double bpm)
{
    backend.reset();
    rowsPerSecondValue = rowsPerSecondAt(bpm);
    backend = std::make_unique<CallerClockBackend>(decodeTune(path));
}

void Music::startCallerClock(double bpm)
{
    backend.reset();
    rowsPerSecondValue = rowsPerSecondAt(bpm);
    backend = std::make_unique<CallerClockBackend>(nullptr);
}

void Music::pause(bool paused)
{
    if (backend)
        backend->pause(paused);
}

double Music::clamped(double seconds) const
{
    // From 0 to the end of the sound (NaN counts as 0); a caller-set clock
    // over silence has no end.
    double kept = seconds > 0.0 ? seconds : 0.0;
    if (backend && backend->sound())
        kept = std::min(kept, backend->sound()->seconds());
    return kept;
}

void Music::setPosition(double seconds)
{
    if (!backend)
        return;
    backend->setPosition(clamped(seconds));
}

void Music::holdPosition(double seconds)
{
    held = clamped(seconds);
}

void Music::releasePosition()
{
    held.reset();
}

double Music::row() const
{
    if (!backend)
        return 0.0;
    return (held ? *held : backend->positionSeconds()) * rowsPerSecondValue;
}

void Music::getFFT(float* buffer) const
{
    if (!buffer)
        return;
    if (!backend) {
        std::fill(buffer, buffer + SpectrumAnalyser::kBins, 0.0f);
        return;
    }
    if (held)
        backend->spectrumAt(buffer, *held);
    else
        backend->spectrum(buffer);
}

std::string Music::outputName() const
{
    return backend ? backend->outputName() : std::string();
}

double Music::lengthSeconds() const
{
    return backend && backend->sound() ? backend->sound()->seconds() : 0.0;
}

} // namespace Kovra
