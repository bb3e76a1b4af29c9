// The sound device: the default output at 44100 Hz, stereo float, fed from a
// decoded sound by the output's own thread. It also keeps the clock of what is
// being heard. The device runs from open to close; while not playing it is
// given silence and the clock holds.
//
// Which outputs stand behind it depends on the platform (open() chooses). On
// Linux a PulseAudio server (PipeWire desktops run one too) is used directly,
// because it says how long a written frame takes to be heard; every other
// driver goes through SDL2, which cannot say, so the clock reckons with what it
// knows is queued: the device buffer the frames join. On Windows WASAPI plays
// it, and the device's own clock says which frame is being heard. In a
// browser Web Audio plays it, and the context's output timestamp says when.
#pragma once

#include "timeline/decoded_sound.h"
#include "timeline/heard_clock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Kovra {

class AudioOutput {
public:
    static constexpr int kBufferFrames = 1024;

    // Opens the default output with a device buffer of bufferFrames. On Linux:
    // the PulseAudio server when SDL_AUDIODRIVER is unset or "pulseaudio" and a
    // server answers, SDL2's driver otherwise; on Windows: WASAPI's default
    // render device, shared; in a browser: a Web Audio context. On failure logs a WARNING with the reason and
    // throws Kexception "Fial! BASS!".
    static std::unique_ptr<AudioOutput> open(int bufferFrames = kBufferFrames);
    virtual ~AudioOutput();

    // What the device plays from (nothing yet: silence). The sound must outlive
    // the attachment; detach before freeing it.
    void attach(const DecodedSound* sound);
    void detach();

    // Plays from the current position, or holds: the device is given silence
    // and the clock stays where the sound is heard now, which is also where
    // playing picks up again.
    void setPlaying(bool playing);
    // Moves the position to a stream frame (kept within the sound): the clock
    // is there at once, held until the device plays the first frame from there.
    void seek(int64_t frame);

    // The heard position in stream frames (see HeardClock).
    double heardFrames() const { return clock.heardFrames(HeardClock::steadyNanoseconds()); }

    // Which output plays: "pulseaudio" for the server, "sdl-" and SDL's
    // driver, "wasapi" or "webaudio".
    virtual std::string name() const = 0;

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

protected:
    AudioOutput();

    // The output's thread, with the feed locked: fills frames of interleaved
    // stereo, the first of which will be heard at heardAtNanoseconds; or, with
    // no time, frames the device holds until it starts again (it ran dry):
    // the clock stops at what was heard until heardFrom says when.
    void render(float* out, int64_t frames, std::optional<int64_t> heardAtNanoseconds) noexcept;
    void heardFrom(int64_t heardAtNanoseconds) noexcept;

    // Shut the output's thread out while the feed changes, and let it in again.
    virtual void lockFeed() = 0;
    virtual void unlockFeed() = 0;

private:
    HeardClock clock;
    // Touched only by the output's thread, or with the feed locked. The cursor
    // is the next stream frame to hand over.
    const DecodedSound* source = nullptr;
    int64_t cursor = 0;
    bool playing = false;
    std::optional<int64_t> waitingFrom; // the first frame handed over with no time
};

// The outputs, each built on its own platform only; null when there is none
// (reason says why).
std::unique_ptr<AudioOutput> openPulseOutput(int bufferFrames, std::string& reason);
std::unique_ptr<AudioOutput> openSdlOutput(int bufferFrames, std::string& reason);
std::unique_ptr<AudioOutput> openWasapiOutput(int bufferFrames, std::string& reason);

} // namespace Kovra
