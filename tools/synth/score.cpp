/*
 * Answers what a renderer asks of a score at a given row: the automated value, the sample position
 * and the chord in force. It also converts between note names and MIDI numbers, and loads a score
 * file by handing its text to parseScore.
 */
#include "tools/synth/score.h"

#include "engine/core/input_file.h"

#include <algorithm>
#include <cmath>

namespace Kovra::Synth {

double Curve::valueAt(double row) const
{
    if (keys.empty())
        return 0.0;
    // Past this test the first key lies at or before the row, so upper_bound cannot return begin()
    // and `after - 1` exists.
    if (row < keys.front().row)
        return keys.front().value;
    // The last key at or before the row; on a jump (two keys on one row) that is the later one.
    auto after = std::upper_bound(keys.begin(), keys.end(), row,
                                  [](double r, const Key& key) { return r < key.row; });
    const Key& a = *(after - 1);
    if (after == keys.end())
        return a.value;
    const Key& b = *after;
    // Keys (0, 100) and (8, 400) at row 4 give t = 0.5: 200 when logarithmic, 250 when linear.
    double t = (row - a.row) / (b.row - a.row);
    if (logarithmic && a.value > 0.0 && b.value > 0.0)
        return a.value * std::pow(b.value / a.value, t);
    return a.value + (b.value - a.value) * t;
}

double Instrument::at(std::size_t param, double row) const
{
    const auto& curve = curves[param];
    return curve ? curve->valueAt(row) : params[param];
}

long long Score::sampleOfRow(double row) const
{
    // Rounds from the absolute row, so errors don't add up: at the defaults row 1 is sample 1267
    // and row 4 is 5069, not 4 * 1267 = 5068.
    return std::llround(row * 60.0 * sampleRate / (tempo * rowsPerBeat));
}

const Chord* Score::chordAt(int row) const
{
    for (auto span = harmony.rbegin(); span != harmony.rend(); ++span)
        if (row >= span->from && row < span->to)
            return &chords[span->chord];
    return nullptr;
}

std::optional<int> parseNoteName(std::string_view text)
{
    static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G')
        return std::nullopt;
    int pitch = kSemitones[text[0] - 'A'];
    std::size_t at = 1;
    if (text[at] == '#' || text[at] == 'b') {
        pitch += text[at] == '#' ? 1 : -1;
        ++at;
    }
    bool negative = at < text.size() && text[at] == '-';
    if (negative)
        ++at;
    // Exactly one digit must remain, so "C#" and "C10" are refused.
    if (at + 1 != text.size() || text[at] < '0' || text[at] > '9')
        return std::nullopt;
    int octave = (text[at] - '0') * (negative ? -1 : 1);
    // "C4" gives 0 + 5 * 12 = 60, "Cb4" 59.
    int midi = pitch + (octave + 1) * 12;
    if (midi < 0 || midi > 127)
        return std::nullopt;
    return midi;
}

std::string noteName(double pitch)
{
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    int midi = static_cast<int>(std::lround(pitch));
    int octave = midi / 12 - 1;
    return std::string(kNames[((midi % 12) + 12) % 12]) + std::to_string(octave);
}

Score loadScore(const std::string& path)
{
    std::string problem;
    const std::optional<std::string> text = readTextFile(path, problem);
    if (!text)
        throw ScoreError(path + ": cannot read the score: " + problem);
    return parseScore(*text, path);
}

} // namespace Kovra::Synth
