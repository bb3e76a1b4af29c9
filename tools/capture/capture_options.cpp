#include "tools/capture/capture_options.h"

#include <cmath>
#include <filesystem>

namespace Kovra::capture {

namespace {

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
    if (text.empty() || used != text.size() || !std::isfinite(time.value) || time.value < 0.0)
        throw OptionError(option + " wants seconds (12.5) or rows (512r), not '" + text + (time.inRows ? "r'" : "'"));
    return time;
}

} // namespace

std::string captureUsage()
{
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
           "  --help         this text\n"
           "\n"
           "Run it from the folder that holds data/ (the installed command does that by itself;\n"
           "--out still means what it means from the folder you are in).\n";
}

CaptureOptions parseCaptureOptions(const std::vector<std::string>& arguments)
{
    CaptureOptions options;
    const auto take = [&](const std::string& option, const std::string& value) {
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
        } else if (option == "--stills") {
            options.stills = parseWholeNumber("--stills", value, 1000);
        } else if (option == "--stills-at") {
            options.stillsAt.clear();
            std::size_t start = 0;
            while (true) {
                const auto comma = value.find(',', start);
                options.stillsAt.push_back(parseTime("--stills-at", value.substr(start, comma - start)));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            if (options.stillsAt.size() > 1000)
                throw OptionError("--stills-at takes at most 1000 times");
        }
    };
    walkOptions(arguments, {"--size", "--fps", "--from", "--to", "--out", "--stills", "--stills-at", "--encode"}, options.help,
                take);
    if (options.stills > 0 && !options.stillsAt.empty())
        throw OptionError("--stills and --stills-at cannot be combined");
    return options;
}

bool writesContactSheet(const CaptureOptions& options)
{
    return options.stills > 0 || !options.stillsAt.empty();
}

bool writesVideo(const CaptureOptions& options)
{
    const std::string& out = options.out;
    return !writesContactSheet(options) && out.size() > 4 && out.compare(out.size() - 4, 4, ".mp4") == 0;
}

std::string fromCallerFolder(const std::string& path, const std::string& callerFolder)
{
    if (callerFolder.empty())
        return path;
    const std::filesystem::path folder(callerFolder);
    if (!folder.is_absolute())
        throw OptionError(std::string(kCallerFolderVariable) + " must be an absolute path, not '" + callerFolder + "'");
    // Joined as written: a trailing slash still says "a folder".
    return (folder / path).string();
}

} // namespace Kovra::capture
