// The output on Windows: WASAPI's default render device.
#include "timeline/audio_output.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"

namespace Kovra {

std::unique_ptr<AudioOutput> AudioOutput::open(int bufferFrames)
{
    std::string reason;
    if (std::unique_ptr<AudioOutput> output = openWasapiOutput(bufferFrames, reason))
        return output;
    Log::instance().warning("Cannot open the audio output: %s", reason.c_str());
    throw Kexception("Fial! BASS!");
}

} // namespace Kovra
