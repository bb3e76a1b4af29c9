// Kovra::Music: the soundtrack. It plays the music and answers two questions
// for the rest of the program: where the music is now, in sync rows, and what
// its spectrum is now.
//
// Two clocks drive it. Live: the sound device's position, i.e. the sound being
// heard. Caller-set: the position is whatever the caller last set (tests and
// offline rendering); rows and spectra are then exactly repeatable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Kovra {

class MusicBackend; // decoding, output and analysis live behind this
class LiveMusicBackend;
struct DecodedSound;

// Sync rows a second at bpm: eight rows a beat.
inline double rowsPerSecondAt(double bpm)
{
    return bpm / 60.0 * 8.0;
}

class Music {
public:
    // The single instance; creating it opens nothing.
    static Music& instance();

    // Live: opens the default audio output (throws Kexception "Fial! BASS!" if it
    // cannot), then decodes the whole MP3 (throws "Failed to open tune.").
    // rowsPerSecond = bpm / 60 * 8. Nothing plays until play().
    void load(const char* path, double bpm);
    // Live over a sound already in memory, with a device buffer of
    // bufferFrames (measuring tools); otherwise as load.
    void loadSound(std::unique_ptr<DecodedSound> sound, double bpm, int bufferFrames);
    // Starts playback from the current position.
    void play();
    // Live clock: paused, the output plays silence and the clock holds where
    // the sound is heard now; unpaused, sound and clock go on from there.
    // Nothing for a caller-set clock.
    void pause(bool paused);

    // Begins decoding the MP3 on a prefetch thread (see Kovra::Prefetch), so
    // that load or loadOffline of the same path find it decoded: its first
    // second, the rest following on a thread of the sound's own. Touches
    // neither the audio output nor the music object.
    static void prefetch(const char* path);

    // Caller-set clock over a decoded MP3: no audio device is opened; the
    // position is set with setPosition. Throws "Failed to open tune." like load.
    void loadOffline(const char* path, double bpm);
    // Caller-set clock over silence (no file at all): rows from setPosition,
    // an all-zero spectrum. For tests that only need the row clock.
    void startCallerClock(double bpm);
    // Moves the position to seconds, kept between 0 and the end of the sound.
    // Caller-set clock: the position is that. Live clock: the sound jumps there
    // (playing or paused) and the clock is there at once, held until the first
    // sound from there is heard; the only way it goes backwards.
    void setPosition(double seconds);

    // Frames drawn only for what they leave the next ones (a warm-up) read
    // the music at their own moments: while a position is held, row() and
    // getFFT() answer for it (kept between 0 and the sound's end as
    // setPosition keeps it) and the sound and its clock go on untouched.
    void holdPosition(double seconds);
    void releasePosition();

    // Seconds of the sound being heard times rows per second. Asks anew on every
    // call; 0 before play; stays at the end once the stream has played out.
    double row() const;
    // Fills buffer[0..511] with the magnitudes of a 1024-sample FFT of the sound
    // ending at the current position (bin 0 lowest). Never writes past 512 floats.
    void getFFT(float* buffer) const;

    double rowsPerSecond() const { return rowsPerSecondValue; }
    double lengthSeconds() const;
    // The output the live clock plays through ("pulseaudio", "sdl-alsa", ...);
    // empty for a caller-set clock.
    std::string outputName() const;

    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

private:
    Music();
    ~Music(); // frees the stream, then shuts the output down

    // Opens the output (nothing attached yet) as the live clock's backend.
    LiveMusicBackend& openLive(double bpm, int bufferFrames);

    double clamped(double seconds) const;

    std::unique_ptr<MusicBackend> backend;
    double rowsPerSecondValue = 0.0;
    std::optional<double> held;
};

} // namespace Kovra
