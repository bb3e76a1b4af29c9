// What stands behind Kovra::Music: the decoded soundtrack and a clock that says
// where in it we are. Two clocks exist: the live one (the sound device's heard
// position) and the caller-set one (tests and offline rendering).
#pragma once

#include "timeline/audio_output.h"
#include "timeline/decoded_sound.h"
#include "timeline/spectrum.h"

#include <memory>
#include <string>

namespace Kovra {

class MusicBackend {
public:
    explicit MusicBackend(std::unique_ptr<DecodedSound> sound);
    virtual ~MusicBackend();

    virtual void play() = 0;
    virtual void pause(bool paused) = 0;
    // The position in seconds: 0 before playing, never past the sound's end.
    virtual double positionSeconds() const = 0;
    // Seconds already kept between 0 and the sound's end.
    virtual void setPosition(double seconds) = 0;

    // The live output's name; empty for a caller-set clock.
    virtual std::string outputName() const { return {}; }

    const DecodedSound* sound() const { return decoded.get(); }
    // The spectrum of the frames that end at the current position.
    void spectrum(float* out) { spectrumAt(out, positionSeconds()); }
    // The spectrum of the frames that end at seconds (kept in the sound).
    void spectrumAt(float* out, double seconds);

    MusicBackend(const MusicBackend&) = delete;
    MusicBackend& operator=(const MusicBackend&) = delete;

protected:
    std::unique_ptr<DecodedSound> decoded;

private:
    SpectrumAnalyser analyser;
};

// Plays through the sound device; the position is what is being heard.
class LiveMusicBackend : public MusicBackend {
public:
    // output is open and plays silence, the position staying at 0, until a
    // sound is attached.
    explicit LiveMusicBackend(std::unique_ptr<AudioOutput> output);
    void attach(std::unique_ptr<DecodedSound> sound);
    ~LiveMusicBackend() override; // frees the stream, then closes the output

    void play() override;
    void pause(bool paused) override;
    double positionSeconds() const override;
    void setPosition(double seconds) override;
    std::string outputName() const override;

private:
    std::unique_ptr<AudioOutput> output;
};

// No device: the position is whatever the caller last set, so the same
// positions give the same rows and spectra every run.
class CallerClockBackend : public MusicBackend {
public:
    explicit CallerClockBackend(std::unique_ptr<DecodedSound> sound); // null: silence of any length

    void play() override {}
    void pause(bool) override {}
    double positionSeconds() const override { return position; }
    void setPosition(double seconds) override;

private:
    double position = 0.0;
};

} // namespace Kovra
