#include "timeline/audio_output.h"

#include "engine/exceptions.h"
#include "engine/log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kovra {

std::unique_ptr<AudioOutput> AudioOutput::open()
{
    // Left to itself SDL turns Ctrl+C and SIGTERM into a quit event that nobody
    // reads, and the program would not stop; they end it as any console program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::instance().warning("Cannot start the audio output: %s", SDL_GetError());
        throw Kexception("Fial! BASS!");
    }
    SDL_AudioSpec wanted{};
    wanted.freq = DecodedSound::kRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = DecodedSound::kChannels;
    wanted.samples = kBufferFrames;
    wanted.callback = &AudioOutput::fill;
    SDL_AudioSpec granted{};
    // The callback is handed the instance, so it exists before the device does;
    // with no device id it closes nothing if opening fails.
    std::unique_ptr<AudioOutput> output(new AudioOutput(0));
    wanted.userdata = output.get();
    // No changes allowed: SDL converts to whatever the hardware wants.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted, 0);
    if (device == 0) {
        Log::instance().warning("Cannot open the audio output: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw Kexception("Fial! BASS!");
    }
    output->device = device;
    // Silence until something plays: the device runs from here to close.
    SDL_PauseAudioDevice(device, 0);
    return output;
}

AudioOutput::AudioOutput(uint32_t deviceId)
    : device(deviceId)
    , clock(DecodedSound::kRate)
{
}

AudioOutput::~AudioOutput()
{
    if (device != 0) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::attach(const DecodedSound* sound)
{
    SDL_LockAudioDevice(device);
    source = sound;
    cursor = 0;
    clock.setLength(sound ? sound->frames() : 0);
    clock.jump(0.0);
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::detach()
{
    SDL_LockAudioDevice(device);
    source = nullptr;
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::setPlaying(bool play)
{
    SDL_LockAudioDevice(device);
    if (playing && !play) {
        // What was handed over but not heard yet is played again on resuming,
        // so sound and clock pick up together where the listener left off.
        const double held = clock.hold(HeardClock::steadyNanoseconds());
        cursor = int64_t(std::floor(held));
    }
    playing = play;
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::seek(int64_t frame)
{
    SDL_LockAudioDevice(device);
    const int64_t frames = source ? source->frames() : 0;
    cursor = std::clamp<int64_t>(frame, 0, frames);
    clock.jump(double(cursor));
    SDL_UnlockAudioDevice(device);
}

void AudioOutput::fill(void* self, uint8_t* stream, int bytes)
{
    auto& output = *static_cast<AudioOutput*>(self);
    if (!output.playing) {
        std::memset(stream, 0, size_t(bytes)); // the clock holds meanwhile
        return;
    }
    const int64_t wanted = bytes / int64_t(sizeof(float) * DecodedSound::kChannels);
    const int64_t frames = output.source ? output.source->frames() : 0;
    const int64_t start = std::min(output.cursor, frames);
    const int64_t given = std::min(wanted, frames - start);

    if (given > 0)
        std::memcpy(stream, output.source->samples.data() + start * DecodedSound::kChannels,
                    size_t(given) * sizeof(float) * DecodedSound::kChannels);
    // Past the end: silence, and the position stays at the end.
    std::memset(stream + given * sizeof(float) * DecodedSound::kChannels, 0,
                size_t(bytes) - size_t(given) * sizeof(float) * DecodedSound::kChannels);
    output.cursor = start + given;
    output.clock.publish(start, given, HeardClock::steadyNanoseconds());
}

} // namespace Kovra
