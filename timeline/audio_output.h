// The sound device: SDL2's default output at 44100 Hz, stereo float, 1024-frame
// buffers, fed from a decoded sound by SDL's audio thread. It also keeps the
// clock of what is being heard. The device runs from open to close; while not
// playing it is given silence and the clock holds.
#pragma once

#include "timeline/decoded_sound.h"
#include "timeline/heard_clock.h"

#include <cstdint>
#include <memory>

namespace Kovra {

class AudioOutput {
public:
    static constexpr int kBufferFrames = 1024;

    // Opens the device (paused). On failure logs a WARNING with SDL's reason
    // and throws Kexception "Fial! BASS!".
    static std::unique_ptr<AudioOutput> open();
    ~AudioOutput(); // closes the device and shuts SDL's audio down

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

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

private:
    explicit AudioOutput(uint32_t device);
    static void fill(void* self, uint8_t* stream, int bytes);

    uint32_t device;
    HeardClock clock;
    // Touched only by the audio thread, or with the device locked. The cursor
    // is the next stream frame to hand over.
    const DecodedSound* source = nullptr;
    int64_t cursor = 0;
    bool playing = false;
};

} // namespace Kovra
