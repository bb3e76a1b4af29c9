/*
 * Flattens a score and its render into one list of events in row order and prints it as text.
 * collectCues() gathers the events kind by kind, gives each a rank, sorts by row and then rank,
 * and drops the ranks again. cueSheet() writes a commented header and then one line for each cue
 * it gets from collectCues().
 */
#include "tools/synth/cues.h"

#include <algorithm>
#include <cstdio>

namespace Kovra::Synth {
namespace {

// The pattern must take exactly one double; text past 31 characters is cut.
std::string format(const char* pattern, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

struct Ranked {
    Cue cue;
    int rank; // order of events within one row: structure first, then instruments as declared
};

} // namespace

std::vector<Cue> collectCues(const Score& score, const Rendered& rendered)
{
    std::vector<Ranked> all;
    for (const auto& section : score.sections) {
        all.push_back({{section.row, "section", section.name}, 0});
        if (section.drop)
            all.push_back({{section.row, "drop", section.name}, 1});
    }
    // A chord gets a cue when it changes or when it returns after a gap. The same chord over rows
    // 0-64 and 64-128 gives one cue at 0; over 0-64 and 96-128 it gives a second at 96.
    const Chord* sounding = nullptr;
    int previousEnd = -1;
    // Sorted in a copy, because each span is compared with the one before it in time and the score
    // is const.
    auto spans = score.harmony;
    std::stable_sort(spans.begin(), spans.end(), [](const HarmonySpan& a, const HarmonySpan& b) { return a.from < b.from; });
    for (const auto& span : spans) {
        const Chord* chord = score.chordAt(span.from);
        if (chord != sounding || span.from != previousEnd)
            all.push_back({{span.from, "chord", chord->name}, 2});
        sounding = chord;
        previousEnd = span.to;
    }
    for (std::size_t k = 0; k < score.instruments.size(); ++k) {
        const Instrument& ins = score.instruments[k];
        if (ins.cue.empty())
            continue;
        // Starts at 10 to stay clear of the structure's ranks 0 to 2; the fourth instrument gets
        // 13.
        const int rank = 10 + static_cast<int>(k);
        for (const Note& note : ins.notes) {
            std::string velocity = format("%.2f", note.velocity);
            if (ins.type == InstrumentType::Riser) {
                all.push_back({{note.row, ins.cue + "-start", std::to_string(note.length) + " rows"}, rank});
                all.push_back({{note.row + note.length, ins.cue + "-end", ""}, rank});
            } else if (ins.type == InstrumentType::Synth) {
                // The instrument's transpose is added so that the sheet names the transposed note,
                // not the written one.
                all.push_back({{note.row, ins.cue, noteName(note.pitch + ins.value(Mix::transpose)) + " " + velocity}, rank});
            } else {
                all.push_back({{note.row, ins.cue, velocity}, rank});
            }
        }
    }
    // One past the last instrument's rank, so effects and the closing events follow the notes of
    // the same row.
    const int effects = 10 + static_cast<int>(score.instruments.size());
    for (const auto& s : score.stutters) {
        all.push_back({{s.row, "stutter-start", std::to_string(s.period) + " rows"}, effects});
        all.push_back({{s.row + s.length, "stutter-end", ""}, effects});
    }
    for (const auto& t : score.tapeStops) {
        all.push_back({{t.row, "tapestop-start", ""}, effects + 1});
        all.push_back({{t.row + t.length, "tapestop-end", ""}, effects + 1});
    }
    all.push_back({{rendered.lastAudibleRow, "last-audible", ""}, effects + 2});
    all.push_back({{score.length, "end", ""}, effects + 3});

    // On a shared row a section comes before its chord, and the chord before the instruments.
    // Equal ranks keep the order they were added in.
    std::stable_sort(all.begin(), all.end(), [](const Ranked& a, const Ranked& b) {
        return a.cue.row != b.cue.row ? a.cue.row < b.cue.row : a.rank < b.rank;
    });
    std::vector<Cue> cues;
    for (auto& ranked : all)
        cues.push_back(std::move(ranked.cue));
    return cues;
}

std::string cueSheet(const Score& score, const Rendered& rendered)
{
    std::string text;
    text += "# Tumblecrew soundtrack cues, written by kovra-synth from " + score.source + ".\n";
    // A bar is four beats and a phrase sixteen bars: at 4 rows a beat, 16 and 256 rows.
    text += "# " + format("%g", score.tempo) + " bpm, " + std::to_string(score.rowsPerBeat) + " rows a beat: " +
            format("%g", score.rowsPerSecond()) + " rows a second; a bar is " + std::to_string(4 * score.rowsPerBeat) +
            " rows, a phrase " + std::to_string(64 * score.rowsPerBeat) + ".\n";
    text += "# Row r starts at sample round(r * " + format("%g", score.sampleRate) + " / " +
            format("%g", score.rowsPerSecond()) + ").\n";
    text += "# The rendered mix, before MP3 encoding: " + format("%.1f", rendered.master.loudness) + " LUFS integrated, peak " +
            format("%.2f", rendered.master.peakDb) + " dBFS.\n";
    text += "# One event a line: ROW EVENT [DETAIL]. Events: section NAME, drop NAME, chord NAME,\n";
    text += "# an instrument's cue with its velocity (and note), NAME-start LENGTH / NAME-end for risers,\n";
    text += "# stutter-start PERIOD / stutter-end, tapestop-start / tapestop-end, last-audible, end.\n";
    for (const auto& cue : collectCues(score, rendered)) {
        char line[160];
        std::snprintf(line, sizeof line, "%5d %-14s %s", cue.row, cue.event.c_str(), cue.detail.c_str());
        std::string s = line;
        // An event without detail would otherwise end in the padding of its column.
        s.erase(s.find_last_not_of(' ') + 1);
        text += s + "\n";
    }
    return text;
}

} // namespace Kovra::Synth
