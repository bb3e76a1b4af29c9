// The output through SDL2's driver. SDL hands over one buffer per callback and
// cannot say when it is heard; what the clock knows is queued ahead of it is
// the buffer the device is still playing, except on the drivers that play
// nothing (dummy, disk), where a buffer counts as heard once handed over.
#include "timeline/audio_output.h"

#include <SDL.h>

#include <cstring>
#include <strings.h>

namespace Kovra {

namespace {

class SdlOutput : public AudioOutput {
public:
    explicit SdlOutput(int frames)
        : bufferFrames(frames)
    {
    }

    ~SdlOutput() override
    {
        if (device != 0) {
            SDL_CloseAudioDevice(device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    // The callback is handed the instance, so it exists before the device
    // does; with no device id it closes nothing if opening fails.
    bool open(std::string& reason)
    {
        // Left to itself SDL turns Ctrl+C and SIGTERM into a quit event that nobody
        // reads, and the program would not stop; they end it as any console program.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            reason = SDL_GetError();
            return false;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = DecodedSound::kRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = DecodedSound::kChannels;
        wanted.samples = Uint16(bufferFrames);
        wanted.callback = &SdlOutput::fill;
        wanted.userdata = this;
        SDL_AudioSpec granted{};
        // No changes allowed: SDL converts to whatever the hardware wants.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted, 0);
        if (device == 0) {
            reason = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        driver = SDL_GetCurrentAudioDriver();
        const bool playsNothing = strcasecmp(driver.c_str(), "dummy") == 0 || strcasecmp(driver.c_str(), "disk") == 0;
        queuedNanoseconds = playsNothing ? 0 : int64_t(bufferFrames) * 1'000'000'000 / DecodedSound::kRate;
        // Silence until something plays: the device runs from here to close.
        SDL_PauseAudioDevice(device, 0);
        return true;
    }

    std::string name() const override { return "sdl-" + driver; }

private:
    void lockFeed() override { SDL_LockAudioDevice(device); }
    void unlockFeed() override { SDL_UnlockAudioDevice(device); }

    static void fill(void* self, Uint8* stream, int bytes)
    {
        auto& output = *static_cast<SdlOutput*>(self);
        const int64_t frames = bytes / int64_t(sizeof(float) * DecodedSound::kChannels);
        output.render(reinterpret_cast<float*>(stream), frames,
                      HeardClock::steadyNanoseconds() + output.queuedNanoseconds);
    }

    const int bufferFrames;
    SDL_AudioDeviceID device = 0;
    std::string driver;
    int64_t queuedNanoseconds = 0;
};

} // namespace

std::unique_ptr<AudioOutput> openSdlOutput(int bufferFrames, std::string& reason)
{
    auto output = std::make_unique<SdlOutput>(bufferFrames);
    if (!output->open(reason))
        return nullptr;
    return output;
}

} // namespace Kovra
