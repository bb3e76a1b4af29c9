/*
 * Merges saved keys into timeline text by editing its lines in place instead of printing the
 * timeline anew. pullTracks parses the text, compares each track's keys with the saved ones and
 * hands the lines of a differing track to rewriteTrack; the rest is copied through. splitLine
 * records where words and comment sit, so that replacements can go in at the old columns.
 * readSavedTracks is the disk side: from a parsed timeline and a folder it collects the keys that
 * pullTracks takes as its second argument.
 */
#include "tools/track/timeline_pull.h"

#include "timeline/track_file.h"
#include "tools/track/cue_sync.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace Kovra::tracktool {

namespace fs = std::filesystem;

namespace {

// ---- reading a line ------------------------------------------------------------

struct Word {
    // A half-open byte range [begin, end) into the line it was split from, so it is of use only
    // together with that same string.
    std::size_t begin;
    std::size_t end;
};

// A line's words before its comment, where the parser sees them.
struct LineParts {
    std::vector<Word> words;
    std::size_t comment = std::string::npos;
};

// Cuts at the first '#' and splits on the same six space characters as the parser, so both see the
// same words. "  0:4 2.5 step # hit" gives the words [2,5), [6,9) and [10,14), with the comment at
// 15.
LineParts splitLine(const std::string& line)
{
    static constexpr const char* kSpace = " \t\r\n\v\f";
    LineParts parts;
    parts.comment = line.find('#');
    // Without a '#', comment is npos, the largest size_t, so the minimum falls back to the line's
    // length.
    const std::size_t stop = std::min(parts.comment, line.size());
    for (std::size_t at = line.find_first_not_of(kSpace); at < stop; at = line.find_first_not_of(kSpace, at)) {
        // The cap at stop ends a word that touches the comment: "step#x" yields "step".
        const std::size_t end = std::min(line.find_first_of(kSpace, at), stop);
        parts.words.push_back({at, end});
        at = end;
    }
    return parts;
}

std::string wordOf(const std::string& line, const Word& word)
{
    return line.substr(word.begin, word.end - word.begin);
}

// ---- writing a key ---------------------------------------------------------------

// The same float, bit for bit: what the track file will hold.
bool sameValue(float a, float b)
{
    // Comparing bits keeps 0.0 and -0.0 apart, which == would call equal, leaving a saved change
    // of sign out of the text.
    uint32_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The shortest text that reads back as exactly this float.
std::string valueText(float value)
{
    char text[32];
    // to_chars writes no terminating zero, so the string is built from the two pointers.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// phrase:bar[:beat[:row]] without the zero parts at its end, as the timeline is written.
std::string positionText(int row)
{
    std::string text = musicalPosition(row);
    // "1:0:0:0" shrinks to "1:0" and stops there: one colon has to stay, because "1" alone would
    // be read back as plain row 1.
    while (row >= 0 && std::count(text.begin(), text.end(), ':') > 1 && text.ends_with(":0"))
        text.resize(text.size() - 2);
    return text;
}

// At least one space after the text, more to reach the column it had.
std::string padded(const std::string& text, std::size_t width)
{
    // With width 7, "2.5" gets four spaces; a text of seven or more characters gets one, so the
    // next word is not glued to it.
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

std::string newKeyLine(const SyncKey& key)
{
    return "  " + padded(positionText(key.row), 11) + padded(valueText(key.value), 7) + keyTypeName(key.type);
}

// The key line with its value and type replaced where they changed; the
// position, the columns and the comment stay.
std::string rewrittenKeyLine(const std::string& line, const LineParts& parts, const SyncKey& old, const SyncKey& key)
{
    // Words 1 and 2 exist because the text was parsed before, and parseKey refuses a key line
    // without exactly three words.
    const Word& value = parts.words[1];
    const Word& type = parts.words[2];
    // An unchanged value keeps the author's spelling, so "2.50" does not turn into "2.5" when just
    // the type differs.
    const std::string newValue = sameValue(old.value, key.value) ? wordOf(line, value) : valueText(key.value);
    const std::string newType = old.type == key.type ? wordOf(line, type) : keyTypeName(key.type);
    // With the value at column 11 and the type at 18, "2.5" is padded to 7 and the type stays put;
    // the eight characters of "12.34567" push it to column 20.
    std::string text = line.substr(0, value.begin) + padded(newValue, type.begin - value.begin);
    if (parts.comment != std::string::npos)
        return text + padded(newType, parts.comment - type.begin) + line.substr(parts.comment);
    // Whatever follows the type, such as trailing blanks or a carriage return, is carried over.
    return text + newType + line.substr(type.end);
}

// ---- one track ---------------------------------------------------------------------

struct OutLine {
    std::string text;
    std::optional<int32_t> row; // set on key lines
};

// The lines after a changed track's "track" line, up to the next one.
std::vector<std::string> rewriteTrack(const std::vector<std::string>& lines, int firstLineNumber,
                                      const TimelineTrack& old, const std::vector<SyncKey>& keys)
{
    // Old keys by row, with the repeats already expanded and explicit keys winning over them.
    std::map<int32_t, SyncKey> before;
    for (const SyncKey& key : old.keys)
        before[key.row] = key;
    // Works as a to-do list: a key line that still has its row takes its entry out, and what
    // remains needs a new line.
    std::map<int32_t, SyncKey> wanted;
    for (const SyncKey& key : keys)
        wanted[key.row] = key;

    std::vector<OutLine> out;
    // Where in out the first dropped line stood. It decides the place of new keys when no key line
    // survives.
    std::optional<std::size_t> firstRemoved;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const LineParts parts = splitLine(line);
        if (parts.words.empty()) {
            out.push_back({line, std::nullopt});
            continue;
        }
        if (wordOf(line, parts.words[0]) == "every") {
            // Its keys come back as plain keys below; what it said stays.
            firstRemoved = firstRemoved.value_or(out.size());
            // The comment moves to the indentation of the repeat, so "  every 16 from 0 to 64: 0 1
            // step # hats" leaves "  # hats".
            if (parts.comment != std::string::npos)
                out.push_back({line.substr(0, parts.words[0].begin) + line.substr(parts.comment), std::nullopt});
            continue;
        }
        const int32_t row = parsePosition(wordOf(line, parts.words[0]), firstLineNumber + static_cast<int>(i));
        const auto found = wanted.find(row);
        if (found == wanted.end()) {
            firstRemoved = firstRemoved.value_or(out.size());
            continue;
        }
        // at() finds the row because this line was parsed into old.keys, and an explicit key
        // replaces a repeated one there, so this is the line's own old key.
        const SyncKey& was = before.at(row);
        const SyncKey& now = found->second;
        const bool same = sameValue(was.value, now.value) && was.type == now.type;
        out.push_back({same ? line : rewrittenKeyLine(line, parts, was, now), row});
        // The erase has to come last, since now refers into the entry it removes.
        wanted.erase(found);
    }

    // The keys no line holds yet, each after the key line before it.
    for (const auto& [row, key] : wanted) {
        // This default holds just while out has no key line. Once one key is in, the following
        // ones have higher rows and find it below, so a shifted firstRemoved is not used.
        std::size_t at = firstRemoved.value_or(0);
        bool placed = false;
        // Searching from the end finds the nearest key line with a lower row. With lines at rows 0
        // and 64, a new key at 32 goes directly after row 0, ahead of comments that follow that
        // line.
        for (std::size_t i = out.size(); i-- > 0;)
            if (out[i].row && *out[i].row < row) {
                at = i + 1;
                placed = true;
                break;
            }
        // The new key comes before all the surviving ones, so it goes directly above the first key
        // line and leaves the comments at the top of the block in place.
        if (!placed)
            for (std::size_t i = 0; i < out.size(); ++i)
                if (out[i].row) {
                    at = i;
                    break;
                }
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), OutLine{newKeyLine(key), row});
    }

    std::vector<std::string> result;
    for (OutLine& line : out)
        result.push_back(std::move(line.text));
    return result;
}

// Refuses keys that the timeline text could not give back. An empty list passes and later removes
// the track's keys.
void checkSavedKeys(const std::string& name, const std::vector<SyncKey>& keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const SyncKey& key = keys[i];
        const std::string where = "track '" + name + "', row " + std::to_string(key.row) + ": ";
        if (!std::isfinite(key.value))
            throw TimelineError(where + "the value is not a finite number");
        if (key.type < 0 || key.type > 3)
            throw TimelineError(where + "key type " + std::to_string(key.type) +
                                " is none of step, linear, smooth, ramp");
        // Equal rows are refused too, because the text holds one key per row.
        if (i > 0 && key.row <= keys[i - 1].row)
            throw TimelineError(where + "not after row " + std::to_string(keys[i - 1].row));
    }
}

// The four-iterator form of std::equal also returns false when the lengths differ.
bool sameKeys(const std::vector<SyncKey>& a, const std::vector<SyncKey>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SyncKey& x, const SyncKey& y) {
        return x.row == y.row && x.type == y.type && sameValue(x.value, y.value);
    });
}

} // namespace

PullResult pullTracks(const std::string& timelineText, const std::map<std::string, std::vector<SyncKey>>& saved)
{
    const Timeline timeline = parseTimeline(timelineText);
    // rewriteTrack needs the explicit key lines in strictly rising rows: it matches one line to a
    // row and inserts by order.
    if (!timeline.orderProblems.empty())
        throw TimelineError(timeline.orderProblems.front());
    // Runs over all the saved tracks before a line is edited, including names the timeline does
    // not have.
    for (const auto& [name, keys] : saved)
        checkSavedKeys(name, keys);

    // Lines as the parser counts them; a last line without its newline stays so.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < timelineText.size();) {
        const std::size_t end = std::min(timelineText.find('\n', start), timelineText.size());
        lines.push_back(timelineText.substr(start, end - start));
        start = end + 1;
    }
    const bool endsWithNewline = !timelineText.empty() && timelineText.back() == '\n';

    PullResult result;
    std::vector<std::string> out;
    std::size_t copied = 0; // lines before this are in out
    for (std::size_t t = 0; t < timeline.tracks.size(); ++t) {
        const TimelineTrack& track = timeline.tracks[t];
        const auto found = saved.find(track.name);
        if (found == saved.end() || sameKeys(found->second, track.keys))
            continue;
        const std::size_t first = static_cast<std::size_t>(track.line); // the line after "track NAME"
        // The end is exclusive: it is the index of the next "track" line, so comments above that
        // line belong to this block.
        const std::size_t end =
            t + 1 < timeline.tracks.size() ? static_cast<std::size_t>(timeline.tracks[t + 1].line - 1) : lines.size();
        // Brings over the untouched lines since the last rewritten block, up to and including this
        // "track" line.
        out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(copied),
                   lines.begin() + static_cast<std::ptrdiff_t>(first));
        const std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                             lines.begin() + static_cast<std::ptrdiff_t>(end));
        const std::vector<std::string> rewritten = rewriteTrack(block, track.line + 1, track, found->second);
        out.insert(out.end(), rewritten.begin(), rewritten.end());
        copied = end;
        result.changed.push_back(track.name);
    }
    out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(copied), lines.end());

    for (std::size_t i = 0; i < out.size(); ++i) {
        result.text += out[i];
        if (i + 1 < out.size() || endsWithNewline)
            result.text += '\n';
    }
    return result;
}

SavedTracks readSavedTracks(const Timeline& timeline, const std::string& folder)
{
    SavedTracks saved;
    std::error_code error;
    // The error_code overload returns false instead of throwing, so a path that does not exist
    // ends in this message as well.
    if (!fs::is_directory(folder, error))
        throw TimelineError("'" + folder + "' is not a folder");
    std::vector<std::string> expected;
    for (const TimelineTrack& track : timeline.tracks) {
        const std::string& name = track.name;
        // The name becomes part of a path: one plain file name only.
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
            throw TimelineError("track name '" + name + "' cannot be a file name");
        const std::string fileName = "sync_" + name + ".track";
        expected.push_back(fileName);
        const fs::path path = fs::path(folder) / fileName;
        const fs::file_status status = fs::status(path, error);
        // An absent file is not a failure: the name is noted and the track gets no entry in keys,
        // so pullTracks leaves it as written.
        if (status.type() == fs::file_type::not_found) {
            saved.missing.push_back(name);
            continue;
        }
        if (status.type() != fs::file_type::regular)
            throw TimelineError("'" + path.string() + "' is not a regular file");
        // Only the exact bytes of its keys: anything else would not build back the same.
        const auto notWhole = [&](std::uintmax_t size) {
            return TimelineError("'" + path.string() + "' is not a track file of whole keys (" +
                                 std::to_string(size) + " bytes)");
        };
        const std::uintmax_t size = fs::file_size(path, error);
        // A valid size is 8 bytes plus 9 for each key: 35 bytes hold three keys, while 36 are
        // refused.
        if (error || size < 8 || (size - 8) % 9 != 0)
            throw notWhole(size);
        std::vector<uint8_t> bytes(size);
        std::ifstream file(path, std::ios::binary);
        if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
            throw TimelineError("cannot read '" + path.string() + "'");
        std::vector<SyncKey> keys = decodeTrackFile(bytes);
        // The size alone does not prove the content, so the keys are encoded again and must match
        // the file byte for byte.
        if (encodeTrackFile(keys) != bytes)
            throw notWhole(size);
        saved.keys[name] = std::move(keys);
    }

    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("sync_") && name.ends_with(".track") &&
            std::find(expected.begin(), expected.end(), name) == expected.end())
            saved.stale.push_back(name);
    }
    if (error)
        throw TimelineError("cannot list '" + folder + "': " + error.message());
    // Directory order is unspecified; sorting makes the report the same from run to run.
    std::sort(saved.stale.begin(), saved.stale.end());
    return saved;
}

} // namespace Kovra::tracktool
