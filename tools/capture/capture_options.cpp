/*
 * Turns the capture tool's command line into a checked CaptureOptions, and builds the command line
 * for a process that renders a single part. Arguments first have their join lists spread out, then
 * walkOptions hands each option with its value to a callback that parses and stores it. Rules that
 * involve several options are checked only after that walk, so the order on the command line does
 * not matter to them. Bad input leaves through OptionError with a message that quotes what was
 * wrong. The small helpers at the end answer what kind of output the options ask for and where a
 * path given by the caller points.
 */
#include "tools/capture/capture_options.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace Kovra::capture {

namespace {

// The text is taken by value because the unit suffix is cut off it: "512r" becomes 512 with inRows
// set, "12.5" stays as seconds. The messages below put the r back, so the user sees what was
// typed.
ShowTime parseTime(const std::string& option, std::string text)
{
    ShowTime time;
    if (!text.empty() && text.back() == 'r') {
        time.inRows = true;
        text.pop_back();
    }
    std::size_t used = 0;
    try {
        time.value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // A lone "r" is empty by now and used is 0, which equals its size, so emptiness needs its own
    // test. Comparing used with the size refuses trailing characters: "12x" stops at 2 of 3. stod
    // also reads "nan", which would pass both range comparisons, hence isfinite.
    if (text.empty() || used != text.size() || !std::isfinite(time.value) || time.value < 0.0)
        throw OptionError(option + " wants seconds (12.5) or rows (512r), not '" + text + (time.inRows ? "r'" : "'"));
    // Far past any show, and small enough that a time times a frame rate is
    // still an exact frame number.
    if (time.value > kLatestTime)
        throw OptionError(option + " " + text + (time.inRows ? "r" : "") + " is later than any show: times go up to " +
                          std::to_string(int(kLatestTime)) + " (seconds or rows)");
    return time;
}

// "3/12" gives index 3 of count 12. Both numbers are read before they are compared, so "12/12" is
// well formed but refused by the last check, whose message names 11 as the last part.
SegmentOf parseSegment(const std::string& text)
{
    const auto slash = text.find('/');
    const std::string wanted = "--segment wants I/K, part I (from 0) of K parts, not '" + text + "'";
    // This must come before the substr calls: npos + 1 wraps to 0, and the whole text would be
    // read as the count.
    if (slash == std::string::npos)
        throw OptionError(wanted);
    SegmentOf segment;
    const std::string index = text.substr(0, slash);
    try {
        segment.count = parseWholeNumber("--segment", text.substr(slash + 1), 1000);
        // "00/12" too: zero-padded numbers keep part files in order when listed.
        const bool zero = !index.empty() && index.find_first_not_of('0') == std::string::npos;
        // An index written only with zeros is settled here and never reaches parseWholeNumber. An
        // empty index, as in "/12", does not count as zero and goes on to be parsed.
        segment.index = zero ? 0 : parseWholeNumber("--segment", index, 999);
    } catch (const OptionError&) {
        // The inner error speaks of one number only; this one shows the whole I/K form.
        throw OptionError(wanted);
    }
    if (segment.index >= segment.count)
        throw OptionError("--segment " + text + ": parts are counted from 0, so the last of " +
                          std::to_string(segment.count) + " is " + std::to_string(segment.count - 1));
    return segment;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // Strictly longer, so a bare ".mp4" with no name before it does not count. The size test also
    // has to come first, since the subtraction would wrap for a shorter text.
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "--join a b c" as "--join a --join b --join c": the parts are a list.
std::vector<std::string> spreadJoinList(const std::vector<std::string>& arguments)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--join") {
            out.push_back(arguments[i]);
            continue;
        }
        std::size_t parts = 0;
        // rfind from position 0 is a prefix test: words are parts until one starts with "--". So
        // "--join a b --out c" becomes "--join a --join b --out c", and a lone "-" still counts as
        // a part.
        while (i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) {
            out.push_back("--join");
            out.push_back(arguments[++i]);
            ++parts;
        }
        if (parts == 0)
            throw OptionError("--join needs the parts to join");
    }
    return out;
}

} // namespace

std::string captureUsage()
{
    // Defaults and limits are written out here as plain text, so a change to one in the parser has
    // to be repeated here.
    return "Usage: tumblecrew-capture [options]\n"
           "Renders the show offline, frame by frame, in step with its soundtrack.\n"
           "\n"
           "  --size WxH     frame size (default 1280x720)\n"
           "  --fps N        frames per second (default 60)\n"
           "  --from T       start: seconds (12.5) or music rows (512r) (default 0)\n"
           "  --to T         end (default: where the show ends itself)\n"
           "  --out PATH     an .mp4 file (H.264 + AAC soundtrack), or a folder for numbered PNGs\n"
           "                 (default tumblecrew.mp4)\n"
           "  --stills N     one contact-sheet PNG of N evenly spaced frames at --out instead\n"
           "  --stills-at T,T,...\n"
           "                 one contact-sheet PNG of the first frames at or after these times\n"
           "                 (seconds or rows, each from --from to before --to) at --out instead\n"
           "  --encode KIND  how an .mp4 is encoded: fast (default; large, quick to write)\n"
           "                 or share (a few MB for the whole show at 640x360, slower)\n"
           "  --segment I/K  only part I (from 0) of K parts of the span of equal work (warm-up\n"
           "                 included, by the frame costs in data/tumblecrew.costs),\n"
           "                 to a lossless --out FILE.mkv that records the span and the part\n"
           "                 (--out -: its raw RGBA frames, top row first, to the standard output)\n"
           "  --lossless KIND\n"
           "                 how a part is coded: ffv1 (default; smallest), utvideo (a third\n"
           "                 larger, a quarter of the processor time to write and to read), or\n"
           "                 utvideo-yuv420p (in the video's colours: lossless for the video only,\n"
           "                 the smallest and quickest to join)\n"
           "  --join PART... join the parts of one span, in order, into --out FILE.mp4 with the\n"
           "                 span's soundtrack (renders nothing)\n"
           "  --jobs J       render the span as J processes side by side, then join them\n"
           "  --warmup S     seconds of frames drawn and not kept before the first one, so that\n"
           "                 the feedback's trails are what the show has there (default: as many as\n"
           "                 the show needs at --from; 0: none, the trails start empty)\n"
           "  --help         this text\n"
           "\n"
           "Run it from the folder that holds data/ (the installed command does that by itself;\n"
           "--out still means what it means from the folder you are in).\n";
}

CaptureOptions parseCaptureOptions(const std::vector<std::string>& arguments)
{
    CaptureOptions options;
    // Option names as they were given, repeats included. The later checks need them because a
    // value alone does not show whether the user typed it.
    std::vector<std::string> given;
    const auto take = [&](const std::string& option, const std::string& value) {
        given.push_back(option);
        if (option == "--size") {
            const FrameSize size = parseFrameSize("--size", value);
            options.width = size.width;
            options.height = size.height;
            // H.264 in yuv420p halves the chroma planes: odd sizes would not encode.
            if (options.width % 2 != 0 || options.height % 2 != 0)
                throw OptionError("--size wants even numbers, not '" + value + "'");
        } else if (option == "--fps") {
            options.fps = parseWholeNumber("--fps", value, 1000);
        } else if (option == "--from") {
            options.from = parseTime("--from", value);
        } else if (option == "--to") {
            options.to = parseTime("--to", value);
        } else if (option == "--out") {
            if (value.empty())
                throw OptionError("--out needs a path");
            options.out = value;
        } else if (option == "--encode") {
            if (value != "fast" && value != "share")
                throw OptionError("--encode wants fast or share, not '" + value + "'");
            options.shareable = value == "share";
        } else if (option == "--warmup") {
            std::size_t used = 0;
            double seconds = -1.0;
            try {
                seconds = std::stod(value, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // The warm-up is tested like a time, but without the row suffix: "5s" fails because
            // stod used 1 of 2 characters. Zero is accepted, as it asks for no warm-up at all.
            if (value.empty() || used != value.size() || !std::isfinite(seconds) || seconds < 0.0 ||
                seconds > 3600.0)
                throw OptionError("--warmup wants seconds from 0 to 3600, not '" + value + "'");
            options.warmup = seconds;
        } else if (option == "--stills") {
            options.stills = parseWholeNumber("--stills", value, 1000);
        } else if (option == "--stills-at") {
            // A repeated --stills-at replaces the earlier list, whereas a repeated --join adds to
            // it.
            options.stillsAt.clear();
            std::size_t start = 0;
            while (true) {
                const auto comma = value.find(',', start);
                // For "1,2r" the first piece is "1" and start moves to 2; the next find returns
                // npos, and substr cuts the oversized length to the end, giving "2r". An empty
                // piece, as in "1,,2", is refused by parseTime.
                options.stillsAt.push_back(parseTime("--stills-at", value.substr(start, comma - start)));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            if (options.stillsAt.size() > 1000)
                throw OptionError("--stills-at takes at most 1000 times");
        } else if (option == "--lossless") {
            if (value != "ffv1" && value != "utvideo" && value != "utvideo-yuv420p")
                throw OptionError("--lossless wants ffv1, utvideo or utvideo-yuv420p, not '" + value + "'");
            options.lossless = value;
        } else if (option == "--segment") {
            options.segment = parseSegment(value);
        } else if (option == "--join") {
            options.join.push_back(value);
        } else if (option == "--jobs") {
            options.jobs = parseWholeNumber("--jobs", value, 64);
        }
    };
    // The join list is spread first because take receives one value per call. A new option needs
    // both an entry in this list and a branch in take, which stores nothing for a name it has no
    // branch for.
    walkOptions(spreadJoinList(arguments),
                {"--size", "--fps", "--from", "--to", "--out", "--stills", "--stills-at", "--encode", "--segment",
                 "--join", "--jobs", "--warmup", "--lossless"},
                options.help, take);
    if (options.stills > 0 && !options.stillsAt.empty())
        throw OptionError("--stills and --stills-at cannot be combined");
    const auto has = [&](const char* option) { return std::find(given.begin(), given.end(), option) != given.end(); };
    if (!options.join.empty()) {
        // This also refuses --segment, --jobs and --lossless beside --join, so the checks below
        // need not consider joining.
        for (const std::string& option : given)
            if (option != "--join" && option != "--out" && option != "--encode")
                throw OptionError("--join takes only the parts, --out and --encode, not " + option +
                                  " (the parts hold their span, size and rate)");
        if (!endsWith(options.out, ".mp4"))
            throw OptionError("--join writes a video: give --out FILE.mp4");
    }
    if (options.segment || options.jobs > 0) {
        const char* option = options.segment ? "--segment" : "--jobs";
        if (options.segment && options.jobs > 0)
            throw OptionError("--segment and --jobs cannot be combined");
        if (writesContactSheet(options))
            throw OptionError(std::string(option) + " cannot be combined with " + (has("--stills") ? "--stills" : "--stills-at"));
        if (options.segment && !endsWith(options.out, ".mkv") && options.out != kStandardOutput)
            throw OptionError("--segment writes a lossless part: give --out FILE.mkv (or - for raw frames)");
        if (options.jobs > 0 && !endsWith(options.out, ".mp4"))
            throw OptionError("--jobs writes a video: give --out FILE.mp4");
    }
    // Asked of the given names, so even the default kind is refused without --segment. That
    // includes --jobs, which cannot be combined with --segment.
    if (has("--lossless") && !options.segment)
        throw OptionError("--lossless is how a --segment part is coded: give --segment too");
    if (options.out == kStandardOutput && !options.segment)
        throw OptionError("--out - (raw frames to the standard output) is for --segment only");
    return options;
}

std::vector<std::string> argumentsForSegment(const std::vector<std::string>& arguments, SegmentOf segment,
                                             const std::string& out, const std::string& lossless)
{
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // These three are dropped with their values because the part gets its own, and --jobs
        // beside --segment would be refused. With part 0 of 4 and out "p0.mkv", "--fps 30 --jobs 4
        // --out a.mp4" becomes "--fps 30 --segment 0/4 --out p0.mkv".
        if ((arguments[i] == "--jobs" || arguments[i] == "--out" || arguments[i] == "--lossless") &&
            i + 1 < arguments.size()) {
            ++i;
            continue;
        }
        kept.push_back(arguments[i]);
    }
    kept.insert(kept.end(), {"--segment", std::to_string(segment.index) + "/" + std::to_string(segment.count),
                             "--out", out});
    // An empty kind adds no option, which leaves the part's process on its default coding.
    if (!lossless.empty())
        kept.insert(kept.end(), {"--lossless", lossless});
    return kept;
}

bool writesContactSheet(const CaptureOptions& options)
{
    return options.stills > 0 || !options.stillsAt.empty();
}

bool writesVideo(const CaptureOptions& options)
{
    const std::string& out = options.out;
    // Contact sheets win over the file name: with --stills, an --out ending in .mp4 is still not a
    // video.
    return !writesContactSheet(options) && out.size() > 4 && out.compare(out.size() - 4, 4, ".mp4") == 0;
}

std::string fromCallerFolder(const std::string& path, const std::string& callerFolder)
{
    if (callerFolder.empty())
        return path;
    const std::filesystem::path folder(callerFolder);
    // A relative folder would be resolved against the current folder, which need not be the
    // caller's.
    if (!folder.is_absolute())
        throw OptionError(std::string(kCallerFolderVariable) + " must be an absolute path, not '" + callerFolder + "'");
    // Joined as written: a trailing slash still says "a folder".
    return (folder / path).string();
}

} // namespace Kovra::capture
