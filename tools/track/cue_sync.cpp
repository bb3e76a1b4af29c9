/*
 * Measures how well a timeline's jumps line up with a cue sheet. The sheet is parsed into row
 * events, the timeline is evaluated into accents, and the check joins the two by row. An accent is
 * counted under a cue on its row, else under the beat, else as off and reported; scene tracks must
 * also land on a bar. The result is a set of text lines for the caller to print, and no state is
 * kept between calls.
 */
#include "tools/track/cue_sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace Kovra::tracktool {

namespace {

// Turns a track value into what the reader of the track sees, so that jumps are judged on that and
// not on the raw curve. 2.7 truncates to 2 and rounds to 3; -2.5 rounds to -3, away from zero. The
// Float case still narrows to float, so two doubles that differ below float precision compare as
// equal.
double convert(double value, Reading reading)
{
    switch (reading) {
    case Reading::Truncated:
        return std::trunc(value);
    case Reading::Rounded:
        return std::round(value);
    case Reading::Float:
        break;
    }
    return static_cast<float>(value);
}

// A key's type governs the stretch that follows it, so callers pass the earlier key of a pair.
// Types outside these three, unknown numbers included, count as holding their value.
bool continuous(int32_t type)
{
    return type == static_cast<int32_t>(SyncKeyType::Linear) || type == static_cast<int32_t>(SyncKeyType::Smooth) ||
           type == static_cast<int32_t>(SyncKeyType::Ramp);
}

std::string number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The events that make an accent audible, strongest first; a row with several
// is counted under the first.
const std::vector<std::string> kStrength = {"impact", "kick", "snare", "clap", "glitch", "open-hat", "hat"};

// The set must not be empty, because the fallback reads its first element. Sets taken from the cue
// map hold at least one name. Names outside the strength list fall back to alphabetical order:
// "riser" and "section" give "riser".
std::string strongest(const std::set<std::string>& names)
{
    for (const std::string& name : kStrength)
        if (names.count(name))
            return name;
    return *names.begin();
}

} // namespace

// Reads the sheet line by line and stops with an exception at the first bad line, so a caller gets
// the whole sheet or nothing. Events keep the order of the text; they are neither sorted nor
// checked for repeated rows.
std::vector<CueEvent> parseCueSheet(const std::string& text)
{
    std::vector<CueEvent> events;
    std::istringstream stream(text);
    int lineNumber = 0;
    for (std::string line; std::getline(stream, line);) {
        ++lineNumber;
        // Without a '#', find returns npos and substr keeps the whole line. A line that is blank
        // or just a comment yields no word and is skipped below, yet it has already been counted,
        // so line numbers in errors match the text.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string rowText;
        if (!(words >> rowText))
            continue;
        CueEvent event;
        // stoi accepts a numeric prefix, so the count of characters it used is compared with the
        // word's length: "12x" uses 2 of 3 and is refused. A failed or overflowing conversion sets
        // the count to 0, which never matches, since the word is not empty.
        std::size_t used = 0;
        try {
            event.row = std::stoi(rowText, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != rowText.size() || event.row < 0)
            throw TimelineError("line " + std::to_string(lineNumber) + ": '" + rowText + "' is not a row");
        if (!(words >> event.name))
            throw TimelineError("line " + std::to_string(lineNumber) + ": a cue is: ROW EVENT [DETAIL]");
        // With nothing after the event name this read fails and leaves the detail empty, which is
        // allowed. The loop below also drops the '\r' left by CRLF line ends.
        std::getline(words >> std::ws, event.detail);
        while (!event.detail.empty() && (event.detail.back() == ' ' || event.detail.back() == '\r'))
            event.detail.pop_back();
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<Accent> findAccents(const Timeline& timeline, const std::vector<KnownTrack>& known)
{
    std::vector<Accent> accents;
    for (const TimelineTrack& track : timeline.tracks) {
        // A track missing from the known list is treated as a float, so its ramps produce no
        // accents and only its held values can jump.
        Reading reading = Reading::Float;
        for (const KnownTrack& entry : known)
            if (track.name == entry.name)
                reading = entry.reading;
        const SyncTrackData data{track.name, track.keys};
        auto at = [&](double row) { return convert(evaluateTrack(data, row), reading); };
        // Works on pairs of neighbouring keys, so a track with fewer than two keys has no accents.
        for (std::size_t i = 1; i < track.keys.size(); ++i) {
            const SyncKey& previous = track.keys[i - 1];
            const SyncKey& key = track.keys[i];
            if (!continuous(previous.type)) {
                // The stretch before the key holds one value: the key jumps or not.
                const double before = at(previous.row);
                const double after = at(key.row);
                if (before != after)
                    accents.push_back({track.name, static_cast<double>(key.row), before, after});
            } else if (reading != Reading::Float) {
                // A switch fed a ramp changes where the ramp crosses, between keys.
                double last = at(previous.row);
                // Samples the ramp every quarter row, the later key's row included. For keys at
                // rows 8 and 10 the counter runs from 33 to 40, that is 8.25 to 10. A rounded
                // value climbing evenly from 0 to 1 reaches 0.5 at row 9 and gives one accent
                // there, 0 to 1. A crossing between two samples is reported at the later one.
                // Quarters are exact in a double, so the whole-row test in checkCueSync can use
                // equality.
                for (long quarter = 4L * previous.row + 1; quarter <= 4L * key.row; ++quarter) {
                    const double row = quarter / 4.0;
                    const double now = at(row);
                    if (now != last)
                        accents.push_back({track.name, row, last, now});
                    last = now;
                }
            }
        }
    }
    return accents;
}

bool isSceneTrack(const std::string& name)
{
    for (const char* scene : {"cameraMode", "modeltype", "triangularize-bg", "show-particles", "spectraaliDebuggeri"})
        if (name == scene)
            return true;
    return false;
}

std::string musicalPosition(int row)
{
    // Division and remainder of a negative row would put minus signs in several parts, so such a
    // row is printed as it is. The parts count from 0: row 0 is "0:0:0:0".
    if (row < 0)
        return std::to_string(row);
    return std::to_string(row / kRowsPerPhrase) + ":" + std::to_string(row % kRowsPerPhrase / kRowsPerBar) + ":" +
           std::to_string(row % kRowsPerBar / kRowsPerBeat) + ":" + std::to_string(row % kRowsPerBeat);
}

CueSyncReport checkCueSync(const Timeline& timeline, const std::vector<KnownTrack>& known,
                           const std::vector<CueEvent>& cues)
{
    // Grouping names in a set merges repeated cues: two "kick" lines for one row count once, both
    // in the tally and in the coverage.
    std::map<int, std::set<std::string>> cuesAt;
    for (const CueEvent& cue : cues)
        cuesAt[cue.row].insert(cue.name);

    CueSyncReport report;
    const std::vector<Accent> accents = findAccents(timeline, known);
    report.accents = static_cast<int>(accents.size());

    // Per track, in timeline order: how many accents sit on which event.
    std::vector<std::pair<std::string, std::map<std::string, int>>> tally;
    std::set<int> accentRows;
    for (const Accent& accent : accents) {
        // Comparing with the last entry alone is enough because findAccents delivers the accents
        // of a track together. Reordering its output would split a track over several summary
        // lines.
        if (tally.empty() || tally.back().first != accent.track)
            tally.push_back({accent.track, {}});
        const bool whole = accent.row == std::floor(accent.row);
        // The cast drops the fraction, 9.25 becoming 9, so this row is meaningful just when the
        // accent is whole. The uses below are guarded by that flag.
        const int row = static_cast<int>(accent.row);
        const std::string where = "row " + number(accent.row) + (whole ? " (" + musicalPosition(row) + ")" : "");
        const std::string change = number(accent.before) + " -> " + number(accent.after);
        const auto found = whole ? cuesAt.find(row) : cuesAt.end();
        const bool onBeat = whole && row % kRowsPerBeat == 0;
        if (found != cuesAt.end()) {
            ++tally.back().second[strongest(found->second)];
        } else if (onBeat) {
            ++tally.back().second["beat"];
        } else {
            ++tally.back().second["off"];
            report.problems.push_back(accent.track + ": " + where + " " + change + " lands on no beat and no cue");
        }
        // Independent of the tally above: a scene accent on a cue or a beat still fails here if it
        // is off the bar, and one that is off everything adds two problem lines.
        if (isSceneTrack(accent.track) && !(whole && row % kRowsPerBar == 0))
            report.problems.push_back(accent.track + ": " + where + " " + change + " is a scene change off the bar");
        if (whole)
            accentRows.insert(row);
    }

    for (const auto& entry : tally) {
        // Named, not structured bindings: clang 14 cannot capture those in the lambda below.
        const std::string& track = entry.first;
        const std::map<std::string, int>& counts = entry.second;
        int total = 0;
        std::string parts;
        // Appends one count to the text and to the total, so the order of the calls below is the
        // order in the line, and the head with the total must be formatted after them.
        auto add = [&](const std::string& name) {
            const auto found = counts.find(name);
            if (found == counts.end())
                return;
            total += found->second;
            parts += (parts.empty() ? "" : ", ") + std::to_string(found->second) + " " +
                     (name == "beat" ? "on the beat only" : name == "off" ? "off the beat" : "on " + name);
        };
        for (const std::string& name : kStrength)
            add(name);
        // Cue names outside the strength list, such as "section", follow in alphabetical order.
        // The two tally names for accents without a cue are held back so that they come last.
        for (const auto& [name, count] : counts)
            if (name != "beat" && name != "off" &&
                std::find(kStrength.begin(), kStrength.end(), name) == kStrength.end())
                add(name);
        add("beat");
        add("off");
        char head[96];
        std::snprintf(head, sizeof head, "%-24s %4d accents: ", track.c_str(), total);
        report.summary.push_back(head + parts);
    }

    // Coverage: how many of the drum hits carry some accent.
    for (const std::string& name : kStrength) {
        if (name == "hat" || name == "open-hat")
            continue;
        // Counts rows by whether the name is present, not by the strongest name: a row with both a
        // kick and a clap enters both lines. Fractional accents were not put in the row set and
        // cover nothing.
        int rows = 0, hit = 0;
        for (const auto& [row, names] : cuesAt) {
            if (!names.count(name))
                continue;
            ++rows;
            hit += accentRows.count(row) ? 1 : 0;
        }
        if (rows > 0)
            report.summary.push_back(name + ": " + std::to_string(hit) + " of " + std::to_string(rows) +
                                     " rows carry an accent");
    }
    return report;
}

} // namespace Kovra::tracktool
