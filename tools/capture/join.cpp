#include "tools/capture/join.h"

#include "tools/capture/frame_sink.h"
#include "tools/capture/segment.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace Kovra::capture {

namespace fs = std::filesystem;

namespace {

// A folder for the join's own files beside the output, gone at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& beside)
    {
        std::random_device random;
        const fs::path folder = beside.has_parent_path() ? beside.parent_path() : fs::path(".");
        path = folder / (beside.filename().string() + ".join-" + std::to_string(random() % 1000000));
        std::error_code error;
        if (!fs::create_directory(path, error))
            throw CaptureError("cannot write into '" + folder.string() + "'" +
                               (error ? ": " + error.message() : std::string()));
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    fs::path path;
};

std::string programOnPath(const std::string& name)
{
    const std::string found = findOnPath(name);
    if (found.empty())
        throw CaptureError(name + " is not installed (apt-get install ffmpeg), so no parts can be joined");
    return found;
}

int run(const std::vector<std::string>& arguments)
{
    EncoderPipe program(arguments);
    return program.finish();
}

// A line of the concat list: the path in single quotes, a quote in it as '\''.
std::string listEntry(const fs::path& file)
{
    std::string quoted;
    for (const char c : fs::absolute(file).string())
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "file '" + quoted + "'\n";
}

// The packets of a file's first video stream, counted by reading them; -1
// when it cannot be read.
int64_t countVideoPackets(const std::string& file, const std::string& scratchFolder)
{
    const fs::path report = fs::path(scratchFolder) / "count.txt";
    if (run({programOnPath("ffprobe"), "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
             "stream=nb_read_packets", "-of", "default=noprint_wrappers=1:nokey=1", "-o", report.string(), file}) != 0)
        return -1;
    std::ifstream in(report);
    long long count = -1;
    return in >> count ? count : -1;
}

} // namespace

PartInfo probePart(const std::string& file, const std::string& scratchFolder)
{
    if (!fs::is_regular_file(file))
        throw CaptureError("there is no part '" + file + "'");
    const fs::path report = fs::path(scratchFolder) / "probe.txt";
    const int status = run({programOnPath("ffprobe"), "-v", "error", "-count_packets", "-select_streams", "v:0",
                            "-show_entries",
                            "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_packets:format_tags",
                            "-of", "default=noprint_wrappers=1", "-o", report.string(), file});
    if (status != 0)
        throw CaptureError("cannot read '" + file + "' as a video (ffprobe: exit status " + std::to_string(status) + ")");
    std::map<std::string, std::string> stream, tags;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key.rfind("TAG:", 0) == 0)
            tags[key.substr(4)] = value;
        else
            stream[key] = value;
    }
    PartInfo part = partFromTags(tags, file);
    // The codings parts are written in: every RGBA pixel, or the video's colours.
    const std::string coding = stream["codec_name"] + " " + stream["pix_fmt"];
    part.codec = coding == "ffv1 bgra"         ? "ffv1"
                 : coding == "utvideo gbrap"   ? "utvideo"
                 : coding == "utvideo yuv420p" ? kVideoColours
                                               : "";
    if (part.codec.empty() || stream["width"] != std::to_string(part.width) ||
        stream["height"] != std::to_string(part.height) || stream["r_frame_rate"] != std::to_string(part.fps) + "/1")
        throw CaptureError("'" + file + "' does not hold the lossless " + std::to_string(part.width) + "x" +
                           std::to_string(part.height) + " video at " + std::to_string(part.fps) +
                           " fps that its tags describe");
    const std::string counted = stream["nb_read_packets"];
    if (counted != std::to_string(part.frames.count))
        throw CaptureError("'" + file + "' is incomplete or damaged: " +
                           (counted.empty() || counted == "N/A" ? std::string("none") : "only " + counted) +
                           " of the " + std::to_string(part.frames.count) + " frames of its segment could be read");
    return part;
}

void joinParts(const std::vector<std::string>& parts, const std::string& out, const std::string& soundtrack,
               bool shareable)
{
    const std::string ffmpeg = programOnPath("ffmpeg");
    ScratchFolder scratch{fs::path(out)};
    std::vector<PartInfo> infos;
    for (const std::string& part : parts)
        infos.push_back(probePart(part, scratch.path.string()));
    checkJoinable(infos, parts);

    const PartInfo& span = infos.front();
    const fs::path list = scratch.path / "parts.txt";
    {
        std::ofstream listFile(list);
        for (const std::string& part : parts)
            listFile << listEntry(part);
        if (!listFile)
            throw CaptureError("cannot write '" + list.string() + "'");
    }
    const double seconds = static_cast<double>(span.spanFrames) / span.fps;
    const fs::path partial = scratch.path / "joined.mp4";
    // The frames keep their order and count: time stamps are laid anew from
    // the frame number, whatever the parts' containers rounded them to.
    const std::string fps = std::to_string(span.fps);
    std::vector<std::string> arguments = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                          "-f", "concat", "-safe", "0", "-i", list.string()};
    const std::vector<std::string> output = videoOutput({soundtrack, span.from, seconds}, shareable);
    arguments.insert(arguments.end(), output.begin(), output.end());
    // Every part's frames as RGBA first, as a one-process capture hands them
    // to the encoder: Ut Video's planes converted straight to the video's
    // colours round otherwise than the same pixels packed. Parts in the
    // video's colours were converted so already.
    const std::string rgba = span.codec == kVideoColours ? "" : "format=rgba,";
    arguments.insert(arguments.end() - 2, {"-vf", rgba + "setpts=N/(" + fps + "*TB)", "-r", fps});
    arguments.push_back(partial.string());
    const int status = run(arguments);
    if (status != 0)
        throw CaptureError("ffmpeg failed to join the parts (exit status " + std::to_string(status) +
                           "); no video was written");
    // What was written is counted, not assumed: a part ffmpeg could not read
    // whole must not pass for the whole span.
    const int64_t written = countVideoPackets(partial.string(), scratch.path.string());
    if (written != span.spanFrames)
        throw CaptureError("the joined video holds " + std::to_string(written) + " of the span's " +
                           std::to_string(span.spanFrames) + " frames; no video was written");
    std::error_code error;
    fs::rename(partial, out, error);
    if (error)
        throw CaptureError("cannot move the joined video to '" + out + "': " + error.message());
    std::printf("Joined %zu parts into %s: %lld frames of %dx%d at %d fps from %.3f s, with its soundtrack.\n",
                parts.size(), out.c_str(), static_cast<long long>(span.spanFrames), span.width, span.height,
                span.fps, span.from);
}

} // namespace Kovra::capture
