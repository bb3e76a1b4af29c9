// The outputs on Linux: the PulseAudio server when one answers, SDL2 else.
#include "timeline/audio_output.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"

#include <cstdlib>
#include <strings.h>

namespace Kovra {

namespace {

// The server is asked first unless another SDL driver was chosen by name.
bool pulseWanted()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || strcasecmp(driver, "pulseaudio") == 0;
}

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(int bufferFrames)
{
    std::string reason;
    if (pulseWanted()) {
        if (std::unique_ptr<AudioOutput> output = openPulseOutput(bufferFrames, reason))
            return output;
        Log::instance().debug("No PulseAudio output (%s); trying SDL", reason.c_str());
    }
    if (std::unique_ptr<AudioOutput> output = openSdlOutput(bufferFrames, reason))
        return output;
    Log::instance().warning("Cannot open the audio output: %s", reason.c_str());
    throw Kexception("Fial! BASS!");
}

} // namespace Kovra
