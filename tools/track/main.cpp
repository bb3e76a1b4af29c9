// kovra-track: what a sync track file holds and what it plays, read with the
// same code as the show.
//
//   kovra-track eval FILE ROW...              the value at each (fractional) row, one a line
//   kovra-track dump FILE                     the keys: row, value, type
//   kovra-track build TIMELINE -o FOLDER      one .track file per track, written when changed
//   kovra-track check TIMELINE                what would break the show
//   kovra-track cues TIMELINE CUES            accents against the soundtrack's cue sheet
//   kovra-track import FILE.rocket [-o OUT]   the GNU Rocket editor's document as a timeline
//   kovra-track export TIMELINE [-o OUT]      a timeline as the editor's document
//   kovra-track pull TIMELINE FOLDER          keys saved to FOLDER's track files back into the timeline
#include "engine/core/input_file.h"
#include "engine/core/output_file.h"
#include "timeline/track_file.h"
#include "tools/track/cue_sync.h"
#include "tools/track/known_tracks.h"
#include "tools/track/rocket_xml.h"
#include "tools/track/timeline_pull.h"
#include "tools/track/track_build.h"
#include "tools/track/track_check.h"
#include "tools/track/timeline_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string>

namespace {

using Args = std::span<char* const>; // the arguments after the subcommand

constexpr const char* kUsage = "usage: kovra-track eval FILE ROW...\n"
                               "       kovra-track dump FILE\n"
                               "       kovra-track build TIMELINE -o FOLDER\n"
                               "       kovra-track check TIMELINE\n"
                               "       kovra-track cues TIMELINE CUES\n"
                               "       kovra-track import FILE.rocket [-o TIMELINE]\n"
                               "       kovra-track export TIMELINE [-o FILE.rocket]\n"
                               "       kovra-track pull TIMELINE FOLDER\n";

// Returns the exit status as well as printing, so a command can end with `return usage()`. Status
// 2 means a malformed command line; the commands return 1 when a file or its contents are the
// trouble.
int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Prints the reason for a failure itself, so callers only have to return 1. The path doubles as
// the track's name.
std::optional<Kovra::SyncTrackData> readTrack(const char* path)
{
    Kovra::TrackFileRead read = Kovra::loadTrackFile(path);
    if (!read.keys) {
        std::fprintf(stderr, "kovra-track: cannot read %s: %s\n", path, read.problem.c_str());
        return std::nullopt;
    }
    Kovra::SyncTrackData track;
    track.name = path;
    track.keys = std::move(*read.keys);
    return track;
}

// Accepts an argument only if the whole of it is a number: "12.5" passes, while "12x" leaves a
// tail at `end` and "abc" leaves `end` at the start. errno is cleared first because strtod sets it
// on a range error but does not reset it on success.
std::optional<double> parseRow(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const double row = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE)
        return std::nullopt;
    return row;
}

int evalCommand(Args args)
{
    if (args.size() < 2)
        return usage();
    std::vector<double> rows;
    // Every row is parsed before the file is opened, so a bad one among them ends the command with
    // no values printed.
    for (char* text : args.subspan(1)) {
        const std::optional<double> row = parseRow(text);
        if (!row) {
            std::fprintf(stderr, "kovra-track: not a row: %s\n", text);
            return 2;
        }
        rows.push_back(*row);
    }
    const std::optional<Kovra::SyncTrackData> track = readTrack(args[0]);
    if (!track)
        return 1;
    // 17 significant digits are enough to read the same double back.
    for (double row : rows)
        std::printf("%.17g\n", Kovra::evaluateTrack(*track, row));
    return 0;
}

int dumpCommand(Args args)
{
    if (args.size() != 1)
        return usage();
    const std::optional<Kovra::SyncTrackData> track = readTrack(args[0]);
    if (!track)
        return 1;
    for (const Kovra::SyncKey& key : track->keys) {
        // Types that share the name "other" get their number appended, or the dump could not tell
        // them apart.
        const std::string type = std::strcmp(Kovra::syncKeyTypeName(key.type), "other") == 0
            ? "other(" + std::to_string(key.type) + ")"
            : Kovra::syncKeyTypeName(key.type);
        // %.9g gives a float back exactly.
        std::printf("%d %.9g %s\n", key.row, double(key.value), type.c_str());
    }
    return 0;
}

// ---- the timeline commands ----------------------------------------------------

std::optional<std::string> readText(const char* path)
{
    std::string problem;
    std::optional<std::string> text = Kovra::readTextFile(path, problem);
    if (!text)
        std::fprintf(stderr, "kovra-track: cannot read %s: %s\n", path, problem.c_str());
    return text;
}

// An empty path, which is what inputAndOutput leaves when there is no -o, means standard output. A
// failed file write is reported here and returned as false, which the import and export commands
// turn into status 1.
bool writeText(const std::string& path, const std::string& text)
{
    if (path.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout); // checked with every other output at the end
        return true;
    }
    try {
        Kovra::writeFile(path, text);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kovra-track: %s\n", error.what());
        return false;
    }
    return true;
}

// FILE [-o OUT]: OUT is "" for standard output. False on a malformed command line.
bool inputAndOutput(Args args, bool outputRequired, const char*& input, std::string& output)
{
    // With outputRequired the single-argument form falls through to false: `export TIMELINE`
    // prints to standard output, but `build TIMELINE` gets the usage text. The output string is
    // not touched here, so the caller must pass it in empty.
    if (args.size() == 1 && !outputRequired) {
        input = args[0];
        return true;
    }
    // The option is recognised only after the input: `-o OUT FILE` has three arguments too, but
    // its second is not "-o", so it is refused.
    if (args.size() == 3 && std::strcmp(args[1], "-o") == 0) {
        input = args[0];
        output = args[2];
        return true;
    }
    return false;
}

// Reads and parses a timeline, reporting the reason on failure.
std::optional<Kovra::tracktool::Timeline> loadTimeline(const char* path)
{
    // Only an unreadable file or a TimelineError counts as failure here. Problems with the order
    // of keys come back inside the timeline as orderProblems, and it is up to the calling command
    // to look at them.
    const std::optional<std::string> text = readText(path);
    if (!text)
        return std::nullopt;
    try {
        return Kovra::tracktool::parseTimeline(*text);
    } catch (const Kovra::tracktool::TimelineError& error) {
        std::fprintf(stderr, "kovra-track: %s: %s\n", path, error.what());
        return std::nullopt;
    }
}

int buildCommand(Args args)
{
    const char* input = nullptr;
    std::string folder;
    if (!inputAndOutput(args, true, input, folder))
        return usage();
    const auto timeline = loadTimeline(input);
    if (!timeline)
        return 1;
    // All order problems are listed before the command gives up, so they can be mended in one go.
    // The return comes before buildTracks, so a timeline that has them writes nothing to the
    // folder.
    for (const std::string& problem : timeline->orderProblems)
        std::fprintf(stderr, "kovra-track: %s: %s\n", input, problem.c_str());
    if (!timeline->orderProblems.empty())
        return 1;
    try {
        const Kovra::tracktool::BuildResult result = Kovra::tracktool::buildTracks(*timeline, folder);
        // Stale files only cause a warning; the status stays 0.
        for (const std::string& stale : result.stale)
            std::fprintf(stderr, "kovra-track: warning: %s/%s belongs to no track of the timeline\n", folder.c_str(),
                         stale.c_str());
        std::printf("%d track files written, %d unchanged\n", result.written, result.unchanged);
    } catch (const Kovra::tracktool::TimelineError& error) {
        std::fprintf(stderr, "kovra-track: %s\n", error.what());
        return 1;
    }
    return 0;
}

int checkCommand(Args args)
{
    if (args.size() != 1)
        return usage();
    const auto timeline = loadTimeline(args[0]);
    if (!timeline)
        return 1;
    const Kovra::tracktool::CheckReport report =
        Kovra::tracktool::checkTimeline(*timeline, Kovra::tracktool::knownTracks());
    // The findings are this command's result, so they go to standard output; standard error
    // carries only the failures to read or parse the input.
    for (const std::string& problem : report.problems)
        std::printf("%s: %s\n", args[0], problem.c_str());
    // A negative endRow stands for a show that has no end row.
    if (report.endRow >= 0)
        std::printf("%s: %zu tracks; the show ends at row %g\n", args[0], timeline->tracks.size(), report.endRow);
    else
        std::printf("%s: %zu tracks; \"e\" never reaches 42, the show runs until Escape\n", args[0],
                    timeline->tracks.size());
    // Tracks that stay still are listed for information and do not affect the exit status; only
    // report.problems does.
    if (!report.still.empty()) {
        std::string names;
        for (const std::string& name : report.still)
            names += (names.empty() ? "" : ", ") + name;
        std::printf("%s: still all show: %s\n", args[0], names.c_str());
    }
    if (!report.problems.empty()) {
        std::printf("%zu problems\n", report.problems.size());
        return 1;
    }
    std::printf("no problems\n");
    return 0;
}

int cuesCommand(Args args)
{
    if (args.size() != 2)
        return usage();
    const auto timeline = loadTimeline(args[0]);
    if (!timeline)
        return 1;
    const std::optional<std::string> sheet = readText(args[1]);
    if (!sheet)
        return 1;
    std::vector<Kovra::tracktool::CueEvent> cues;
    try {
        // parseCueSheet throws the same exception type as the timeline parser. Catching it here,
        // apart from loadTimeline, lets the message name the cue sheet rather than the timeline.
        cues = Kovra::tracktool::parseCueSheet(*sheet);
    } catch (const Kovra::tracktool::TimelineError& error) {
        std::fprintf(stderr, "kovra-track: %s: %s\n", args[1], error.what());
        return 1;
    }
    const Kovra::tracktool::CueSyncReport report =
        Kovra::tracktool::checkCueSync(*timeline, Kovra::tracktool::knownTracks(), cues);
    std::printf("%s against %s: %zu cue events, %d accents\n", args[0], args[1], cues.size(), report.accents);
    for (const std::string& line : report.summary)
        std::printf("  %s\n", line.c_str());
    for (const std::string& problem : report.problems)
        std::printf("%s: %s\n", args[0], problem.c_str());
    // The summary above is printed either way. Any problem makes the status 1, so a script can
    // stop on an accent that is off.
    if (!report.problems.empty()) {
        std::printf("%zu accents off the beat or the bar\n", report.problems.size());
        return 1;
    }
    std::printf("every accent on a beat or a cue, every scene change on a bar\n");
    return 0;
}

int importCommand(Args args)
{
    const char* input = nullptr;
    std::string output;
    if (!inputAndOutput(args, false, input, output))
        return usage();
    const std::optional<std::string> xml = readText(input);
    if (!xml)
        return 1;
    try {
        const Kovra::tracktool::Timeline timeline = Kovra::tracktool::parseRocketDocument(*xml);
        // Unlike in the build command, order problems are only warnings here and the timeline is
        // still written. They go to standard error because standard output may be carrying the
        // timeline itself.
        for (const std::string& problem : timeline.orderProblems)
            std::fprintf(stderr, "kovra-track: %s: %s\n", input, problem.c_str());
        return writeText(output, Kovra::tracktool::formatTimeline(timeline)) ? 0 : 1;
    } catch (const Kovra::tracktool::TimelineError& error) {
        std::fprintf(stderr, "kovra-track: %s: %s\n", input, error.what());
        return 1;
    }
}

int exportCommand(Args args)
{
    const char* input = nullptr;
    std::string output;
    if (!inputAndOutput(args, false, input, output))
        return usage();
    const auto timeline = loadTimeline(input);
    if (!timeline)
        return 1;
    // Counts rows up to the last key: rows start at 0, so a key on row 10 needs 11. Tracks without
    // keys are skipped because back() needs an element. The rounding below always goes past the
    // count: exactly one phrase becomes two, and a timeline with no keys still gets one.
    int rows = 0;
    for (const auto& track : timeline->tracks)
        if (!track.keys.empty())
            rows = std::max(rows, track.keys.back().row + 1);
    // Room to scroll past the last key in the editor.
    rows = (rows / Kovra::tracktool::kRowsPerPhrase + 1) * Kovra::tracktool::kRowsPerPhrase;
    return writeText(output, Kovra::tracktool::formatRocketDocument(*timeline, rows)) ? 0 : 1;
}

// After a live session: the tracks whose saved keys differ from the timeline
// are rewritten in it; nothing else in the text moves.
int pullCommand(Args args)
{
    if (args.size() != 2)
        return usage();
    const char* timelinePath = args[0];
    const char* folder = args[1];
    // The raw text is kept because pullTracks edits it directly. The parsed form serves only to
    // tell readSavedTracks which tracks the timeline has.
    const std::optional<std::string> text = readText(timelinePath);
    if (!text)
        return 1;
    try {
        const Kovra::tracktool::SavedTracks saved =
            Kovra::tracktool::readSavedTracks(Kovra::tracktool::parseTimeline(*text), folder);
        // Neither a missing nor a stale file stops the pull; the tracks that do have saved keys
        // are still brought back.
        for (const std::string& name : saved.missing)
            std::fprintf(stderr, "kovra-track: warning: %s has no sync_%s.track: track '%s' kept as written\n", folder,
                         name.c_str(), name.c_str());
        for (const std::string& stale : saved.stale)
            std::fprintf(stderr, "kovra-track: warning: %s/%s belongs to no track of the timeline: left out\n", folder,
                         stale.c_str());
        const Kovra::tracktool::PullResult result = Kovra::tracktool::pullTracks(*text, saved.keys);
        // Returning here leaves the timeline file unwritten when there is nothing to change.
        if (result.changed.empty()) {
            std::printf("%s: every track already holds the keys saved in %s\n", timelinePath, folder);
            return 0;
        }
        // The file is replaced only after all reading, parsing and merging has succeeded, so an
        // exception from any of those steps leaves the timeline on disk as it was.
        Kovra::replaceFile(timelinePath, result.text);
        std::string names;
        for (const std::string& name : result.changed)
            names += (names.empty() ? "" : ", ") + name;
        std::printf("%s: %zu track%s brought back from %s: %s\n", timelinePath, result.changed.size(),
                    result.changed.size() == 1 ? "" : "s", folder, names.c_str());
    } catch (const std::exception& error) { // TimelineError, or Kexception from writing
        std::fprintf(stderr, "kovra-track: %s: %s\n", timelinePath, error.what());
        return 1;
    }
    return 0;
}

// Ties a subcommand's name to its function, which takes the arguments after that name and returns
// the exit status of the process.
struct Command {
    const char* name;
    int (*run)(Args);
};

// main searches this table for an exact match. A new command needs an entry here and a line in
// kUsage, which is written out separately.
constexpr Command kCommands[] = {
    {"eval", evalCommand},
    {"dump", dumpCommand},
    {"build", buildCommand},
    {"check", checkCommand},
    {"cues", cuesCommand},
    {"import", importCommand},
    {"export", exportCommand},
    {"pull", pullCommand},
};

} // namespace

int main(int argc, char** argv)
{
    // Besides catching a missing command, this guarantees that argv[1] exists and that argc - 2
    // below is not negative.
    if (argc < 2)
        return usage();
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        // Help that was asked for is a normal result: it goes to standard output with status 0,
        // whereas usage() prints the same text to standard error and returns 2.
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Empty when the command stands alone, so each command checks the number of arguments before
    // it indexes them.
    const Args args(argv + 2, size_t(argc - 2));
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0) {
            // The status is held back until the output has been flushed, and a failed write
            // replaces it with 1. The commands ignore what printf and fwrite return and rely on
            // this check, so a command must return here rather than call exit itself.
            const int status = command.run(args);
            // What went to standard output must have arrived: a full disk or a
            // closed pipe behind it is a failure, not a silent success.
            if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
                std::fprintf(stderr, "kovra-track: cannot write the standard output: %s\n", std::strerror(errno));
                return 1;
            }
            return status;
        }
    }
    // Reached only when no table entry matched, since a match returns from inside the loop.
    std::fprintf(stderr, "kovra-track: unknown command %s\n", argv[1]);
    return usage();
}
