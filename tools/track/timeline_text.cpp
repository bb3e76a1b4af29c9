/*
 * Turns timeline text into tracks of keys and prints tracks back as text. parseTimeline walks the
 * lines, sending single keys to parseKey and repeats to parseEvery, and holds the two kinds apart
 * until the track ends, when mergeKeys joins them. Syntax errors throw with their line number, but
 * keys out of order are just recorded in orderProblems, so a caller that minds has to look there.
 * formatTimeline prints the merged keys with plain rows, so comments and repeats do not survive a
 * round trip.
 */
#include "tools/track/timeline_text.h"

#include "timeline/track_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace Kovra::tracktool {

namespace {

// Being noreturn, it lets callers use a checked value right after the test without an else branch.
[[noreturn]] void fail(int line, const std::string& reason)
{
    throw TimelineError("line " + std::to_string(line) + ": " + reason);
}

// Every character the word splitter counts as a space, so that a line that
// trims to something always holds a word.
constexpr const char* kSpaces = " \t\n\v\f\r";

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(kSpaces);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(kSpaces);
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// The whole text must be one int: "12x", "+5", an empty text and a number too large for int all
// fail. On failure value may still have been written ("12x" stores 12), so use it only after true.
bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

// Takes a long long so that sums can be formed without overflow before the limit is tested; both
// -kMaxRow and kMaxRow are allowed.
int checkedRow(long long row, const std::string& text, int line)
{
    if (row < -kMaxRow || row > kMaxRow)
        fail(line, "'" + text + "' is beyond row " + std::to_string(kMaxRow) + " from 0");
    return static_cast<int>(row);
}

} // namespace

int parsePosition(const std::string& text, int line)
{
    // Weights of the parts from left to right: "1:2:3:4" is 512 + 64 + 24 + 4 = row 604.
    static constexpr int unit[] = {kRowsPerPhrase, kRowsPerBar, kRowsPerBeat, 1};
    int value = 0;
    if (text.find(':') == std::string::npos) {
        if (!parseInt(text, value))
            fail(line, "'" + text + "' is not a row");
        return checkedRow(value, text, line);
    }
    std::size_t start = 0;
    int part = 0;
    long long row = 0;
    while (true) {
        const auto colon = text.find(':', start);
        const std::string piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // The part count is tested first, which keeps unit from being indexed past its end by a
        // fifth part. An empty piece, as in "1:" or "1::2", fails in parseInt.
        if (part >= 4 || !parseInt(piece, value))
            fail(line, "'" + text + "' is not a position (phrase:bar[:beat[:row]])");
        // Parts are not held to their usual range and each has its own sign: "0:20" is row 640,
        // the same as "1:4", and "-1:4" is -512 + 128 = -384.
        row += static_cast<long long>(value) * unit[part++];
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (part < 2)
        fail(line, "'" + text + "' is not a position (phrase:bar[:beat[:row]])");
    return checkedRow(row, text, line);
}

namespace {

float parseValue(const std::string& text, int line)
{
    const std::optional<float> value = parseKeyValue(text);
    if (!value)
        fail(line, "'" + text + "' is not a finite number");
    return *value;
}

int32_t parseType(const std::string& text, int line)
{
    // Names match exactly, case included; numbers are not accepted as types.
    static const std::map<std::string, SyncKeyType> names = {
        {"step", SyncKeyType::Step}, {"linear", SyncKeyType::Linear},
        {"smooth", SyncKeyType::Smooth}, {"ramp", SyncKeyType::Ramp}};
    const auto found = names.find(text);
    if (found == names.end())
        fail(line, "'" + text + "' is not a key type (step, linear, smooth, ramp)");
    return static_cast<int32_t>(found->second);
}

SyncKey parseKey(const std::vector<std::string>& words, int line, int rowOffset = 0, bool offsetIsRows = false)
{
    if (words.size() != 3)
        fail(line, "a key is: position value type");
    SyncKey key;
    int position = 0;
    // Inside a repeat the first word is an offset in plain rows, so "0:1" is refused there
    // although it is a position elsewhere.
    if (offsetIsRows) {
        if (!parseInt(words[0], position))
            fail(line, "'" + words[0] + "' is not a row offset");
    } else {
        position = parsePosition(words[0], line);
    }
    // The limit applies to the sum, so a small offset can still be refused when the start of its
    // repeat is near kMaxRow.
    key.row = checkedRow(static_cast<long long>(rowOffset) + position, words[0], line);
    key.value = parseValue(words[1], line);
    key.type = parseType(words[2], line);
    return key;
}

// "every N from A to B: OFF VALUE TYPE, OFF VALUE TYPE ..."
std::vector<SyncKey> parseEvery(const std::string& text, int line)
{
    // The space is what tells this colon from those inside positions: in "from 2:0 to 3:0: 0 1
    // step" the first match is the one after 3:0.
    const auto colon = text.find(": ");
    const auto head = splitWords(text.substr(0, colon == std::string::npos ? text.size() : colon));
    if (colon == std::string::npos || head.size() != 6 || head[2] != "from" || head[4] != "to")
        fail(line, "a repeat is: every N from POSITION to POSITION: OFFSET VALUE TYPE, ...");
    int step = 0;
    if (!parseInt(head[1], step) || step <= 0)
        fail(line, "'" + head[1] + "' is not a positive row count");
    const int from = parsePosition(head[3], line);
    const int to = parsePosition(head[5], line);

    std::vector<std::vector<std::string>> pattern;
    std::istringstream items(text.substr(colon + 2));
    for (std::string item; std::getline(items, item, ',');)
        pattern.push_back(splitWords(item));
    if (pattern.empty())
        fail(line, "a repeat needs at least one key");

    // Rows are bounded, but a long pattern repeated often could still be huge.
    const long long repeats = to > from ? (static_cast<long long>(to) - from + step - 1) / step : 0;
    // repeats is rounded up: "every 16 from 2:0 to 3:0" spans 512 rows, (512 + 15) / 16 = 32
    // repeats, so a pattern of two keys counts as 64. The test comes before the loop so that no
    // huge list is built first.
    if (repeats * static_cast<long long>(pattern.size()) > 4LL * kMaxRow)
        fail(line, "a repeat of more than " + std::to_string(4 * kMaxRow) + " keys");
    std::vector<SyncKey> keys;
    // start is a long long because a step near the int maximum would overflow an int on the last
    // addition.
    for (long long start = from; start < to; start += step) {
        for (const auto& words : pattern) {
            SyncKey key = parseKey(words, line, static_cast<int>(start), true);
            // The end row is exclusive for the keys as well as the starts: from 0 to 40 by 16 the
            // last start is 32, and its offset 8 lands on 40 and is dropped.
            if (key.row < to)
                keys.push_back(key);
        }
    }
    return keys;
}

// Merges explicit keys over repeated ones: sorted, one key per row.
std::vector<SyncKey> mergeKeys(std::vector<SyncKey> repeated, const std::vector<SyncKey>& explicitKeys)
{
    // Assigning by row lets the later key win: a later repeat over an earlier one, and explicit
    // keys over both because they go in second. Walking the map then gives the rows in order.
    std::map<int32_t, SyncKey> byRow;
    for (const SyncKey& key : repeated)
        byRow[key.row] = key;
    for (const SyncKey& key : explicitKeys)
        byRow[key.row] = key;
    std::vector<SyncKey> keys;
    keys.reserve(byRow.size());
    for (const auto& entry : byRow)
        keys.push_back(entry.second);
    return keys;
}

} // namespace

std::optional<float> parseKeyValue(const std::string& text)
{
    std::size_t used = 0;
    float value = 0.0f;
    try {
        // stof throws when there is no number or it is out of range, but it stops quietly at
        // trailing text and accepts "inf" and "nan"; the test on used and isfinite catches those.
        value = std::stof(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string keyTypeName(int32_t type)
{
    const std::string name = syncKeyTypeName(type);
    // A number printed here for an unnamed type is not something parseType reads back.
    return name == "other" ? std::to_string(type) : name;
}

Timeline parseTimeline(const std::string& text)
{
    Timeline timeline;
    std::vector<SyncKey> repeated;
    std::vector<SyncKey> explicitKeys;

    // Finishes the current track, or does nothing but clear before the first one. The clear after
    // the move puts repeated back into a known empty state.
    auto closeTrack = [&] {
        if (!timeline.tracks.empty())
            timeline.tracks.back().keys = mergeKeys(std::move(repeated), explicitKeys);
        repeated.clear();
        explicitKeys.clear();
    };

    std::istringstream stream(text);
    int lineNumber = 0;
    for (std::string raw; std::getline(stream, raw);) {
        // Blank and comment lines count too, so the numbers in errors and in TimelineTrack::line
        // match the text as an editor shows it.
        ++lineNumber;
        const std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        const auto words = splitWords(line);
        if (words.empty())
            continue;
        if (words[0] == "track") {
            if (words.size() != 2)
                fail(lineNumber, "a track line is: track NAME");
            // Unique names let other code look a track up by name, as pullTracks does.
            for (const auto& track : timeline.tracks)
                if (track.name == words[1])
                    fail(lineNumber, "track '" + words[1] + "' appears twice (first on line " +
                                         std::to_string(track.line) + ")");
            // Has to run before the push_back, since it stores the collected keys in
            // tracks.back().
            closeTrack();
            timeline.tracks.push_back({words[1], {}, lineNumber});
            continue;
        }
        if (timeline.tracks.empty())
            fail(lineNumber, "a key before the first 'track' line");
        if (words[0] == "every") {
            // Gets the line rather than its words, because the colon and commas of a repeat are
            // found in the text.
            auto keys = parseEvery(line, lineNumber);
            repeated.insert(repeated.end(), keys.begin(), keys.end());
            continue;
        }
        const SyncKey key = parseKey(words, lineNumber);
        // Compares with the explicit key just before, not with the highest row: for rows 0, 64,
        // 32, 48 only 32 is reported. The key is kept either way, and mergeKeys sorts it.
        if (!explicitKeys.empty() && key.row <= explicitKeys.back().row)
            timeline.orderProblems.push_back("line " + std::to_string(lineNumber) + ": track '" +
                                             timeline.tracks.back().name + "': row " + std::to_string(key.row) +
                                             " is not after row " + std::to_string(explicitKeys.back().row));
        explicitKeys.push_back(key);
    }
    // No "track" line follows the last track, so its keys are stored here.
    closeTrack();
    return timeline;
}

std::string formatTimeline(const Timeline& timeline)
{
    std::string text;
    char line[128];
    for (const TimelineTrack& track : timeline.tracks) {
        text += "track " + track.name + "\n";
        for (const SyncKey& key : track.keys) {
            // Nine significant digits are enough for a float to read back as the same value.
            std::snprintf(line, sizeof line, "  %-8d %-14.9g %s\n", key.row, static_cast<double>(key.value),
                          keyTypeName(key.type).c_str());
            text += line;
        }
        text += "\n";
    }
    return text;
}

} // namespace Kovra::tracktool
