// A score: the whole soundtrack as data. The text form is read by parseScore;
// its patterns and arrangement are expanded here into plain notes per
// instrument, so rendering only ever sees notes, automation and settings.
#pragma once

#include "tools/synth/params.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kovra::Synth {

class ScoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Automation of one parameter: keys (row, value), straight lines between them,
// held flat before the first and after the last. Two keys on one row make a jump.
struct Curve {
    struct Key {
        double row;
        double value;
    };
    std::vector<Key> keys; // sorted by row; equal rows keep their written order
    bool logarithmic = false;

    double valueAt(double row) const;
};

struct Note {
    int row = 0;
    int length = 1; // rows, as written (before the instrument's gate)
    double pitch = 0.0; // MIDI note number; hits ignore it
    double velocity = 1.0;
};

struct Instrument {
    std::string name;
    InstrumentType type = InstrumentType::Synth;
    std::vector<double> params; // one per paramInfos(type)
    std::vector<std::optional<Curve>> curves; // automation, per parameter
    std::string cue; // what its notes are called in the cue sheet; empty: not listed
    std::vector<Note> notes; // sorted by row, then pitch

    double at(std::size_t param, double row) const;
    double value(std::size_t param) const { return params[param]; }
};

struct Chord {
    std::string name;
    double root = 0.0; // the bass note
    std::vector<double> tones; // the voicing, low to high
};

struct HarmonySpan {
    int from = 0, to = 0;
    std::size_t chord = 0;
};

struct Section {
    int row = 0;
    std::string name;
    bool drop = false;
};

// The mix from `row` replays its first `period` rows until row + length.
struct Stutter {
    int row = 0, length = 0, period = 0;
};

// The mix slows down to a halt over `length` rows, like a stopped turntable.
struct TapeStop {
    int row = 0, length = 0;
};

struct MasterSettings {
    std::optional<double> loudness = -14.0; // integrated LUFS target; none: use gain as it is
    double gain = 0.0; // dB, before the limiter, when there is no loudness target
    double ceiling = -1.5; // dBFS the limiter never exceeds
    double highpass = 22.0; // Hz, keeps the mix free of DC and rumble
    double release = 0.08; // seconds for the limiter to let go
};

struct SidechainSettings {
    double attack = 0.004; // seconds; the dip starts this much before the hit
    double hold = 0.012;
    double release = 0.3;
};

struct ReverbSettings {
    double size = 1.0;
    double decay = 3.0; // seconds to -60 dB
    double damp = 0.45;
    double predelay = 0.02;
    double returnLevel = 0.0; // dB
    double duck = 0.4;
};

struct DelaySettings {
    double rows = 12.0;
    double feedback = 0.45;
    double returnLevel = 0.0; // dB
    double duck = 0.5;
    double lowcut = 250.0;
    double highcut = 5000.0;
    double toReverb = 0.25; // how much of the echoes also goes to the reverb
};

struct Score {
    std::string source; // file name, for messages and the cue sheet
    double tempo = 261.0;
    int rowsPerBeat = 8;
    int length = 0; // rows
    std::uint64_t seed = 1;
    double sampleRate = 44100.0;

    MasterSettings master;
    SidechainSettings sidechain;
    ReverbSettings reverb;
    DelaySettings delay;

    std::vector<Instrument> instruments;
    std::vector<Chord> chords;
    std::vector<HarmonySpan> harmony; // later spans win where they overlap
    std::vector<Section> sections; // sorted by row
    std::vector<Stutter> stutters;
    std::vector<TapeStop> tapeStops;

    double rowsPerSecond() const { return tempo / 60.0 * rowsPerBeat; }
    double samplesPerRow() const { return sampleRate / rowsPerSecond(); }
    long long sampleOfRow(double row) const;
    long long totalSamples() const { return sampleOfRow(length); }
    double rowOfSample(long long sample) const { return static_cast<double>(sample) / samplesPerRow(); }
    const Chord* chordAt(int row) const;
};

// Reads a score. `sourceName` names it in error messages, which look like
// "NAME:LINE: what is wrong".
Score parseScore(std::string_view text, std::string_view sourceName);
Score loadScore(const std::string& path);

// "C4" is 60, "A4" is 69; sharps with '#', flats with 'b'.
std::optional<int> parseNoteName(std::string_view text);
std::string noteName(double pitch);

} // namespace Kovra::Synth
