#include "tools/capture/jobs_run.h"

#include "app/startup.h"
#include "timeline/music.h"
#include "tools/capture/child_process.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/join.h"
#include "tools/capture/progress.h"
#include "tools/capture/segment.h"
#include "tools/capture/stop_signals.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

namespace Kovra::capture {

namespace fs = std::filesystem;

namespace {

// The parts' folder beside the output, gone at the end whatever happens.
class PartsFolder {
public:
    explicit PartsFolder(const fs::path& out)
    {
        std::random_device random;
        const fs::path folder = fs::absolute(out).parent_path();
        path = folder / (out.filename().string() + ".parts-" + std::to_string(random() % 1000000));
        std::error_code error;
        if (!fs::create_directory(path, error))
            throw CaptureError("cannot write into '" + folder.string() + "'" +
                               (error ? ": " + error.message() : std::string()));
    }
    ~PartsFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    PartsFolder(const PartsFolder&) = delete;
    PartsFolder& operator=(const PartsFolder&) = delete;
    fs::path path;
};

// The last lines of a log, for a failure's message.
std::string tailOf(const fs::path& log, std::size_t lines)
{
    std::ifstream in(log);
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
        // Progress bars redraw with carriage returns: keep the last drawing.
        const auto carriage = line.rfind('\r');
        kept.push_back(carriage == std::string::npos ? line : line.substr(carriage + 1));
        if (kept.size() > lines)
            kept.erase(kept.begin());
    }
    std::string text;
    for (const std::string& line : kept)
        text += "  " + line + "\n";
    return text;
}

// Frames done and in all from the last progress line of a process's log
// ("[###---] 120/600 frames ..."); {0, 0} before its first.
std::pair<int64_t, int64_t> progressIn(const fs::path& log)
{
    std::ifstream in(log, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    const std::streamoff start = size > 4096 ? size - 4096 : 0;
    in.seekg(start);
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    const auto mark = tail.rfind("] ");
    long long done = 0, total = 0;
    if (mark == std::string::npos || std::sscanf(tail.c_str() + mark + 2, "%lld/%lld frames", &done, &total) != 2)
        return {0, 0};
    return {done, total};
}

} // namespace

std::vector<int> threadShares(int processors, int jobs)
{
    std::vector<int> shares;
    for (int i = 0; i < jobs; ++i)
        shares.push_back(std::max(1, processors / jobs + (i < processors % jobs ? 1 : 0)));
    return shares;
}

int runJobs(const CaptureOptions& options, const std::vector<std::string>& arguments, const std::string& soundtrack)
{
    const int jobs = options.jobs;
    const std::string ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty())
        throw CaptureError("ffmpeg is not installed (apt-get install ffmpeg), so no video can be written");
    // The span's start as each process works it out; its end and frames are
    // theirs to find (the show's own end needs the show).
    const double from = options.from.seconds(rowsPerSecondAt(kSoundtrackBpm));
    PartsFolder parts{fs::path(options.out)};
    const std::string program = ownExecutable();
    // Set by the user, llvmpipe's thread count is theirs for each process.
    const char* chosen = std::getenv("LP_NUM_THREADS");
    const std::vector<int> shares = threadShares(usableProcessors(), jobs);

    // The video's encoder runs from the start: the first segment streams its
    // frames into it as they are drawn, and the later parts, written to files
    // meanwhile, are decoded into it in order once it is done. The encoder
    // sees the pixels one process gives it, in the same order, so the video
    // is that process's. Those pixels are in the video's colours already:
    // the later parts are written so (converted as the encoder converts RGBA),
    // a third of the bytes to write, read and pipe, and the first segment's
    // frames go through the same conversion on their way in.
    PipedVideo video(options.width, options.height, options.fps, "yuv420p", options.out,
                     {soundtrack, from, std::nullopt}, options.shareable);
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
    auto converter = std::make_unique<EncoderPipe>(
        std::vector<std::string>{ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt",
                                 "rgba", "-s", size, "-framerate", std::to_string(options.fps), "-i", "pipe:0", "-f",
                                 "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"},
        video.input());

    const auto start = std::chrono::steady_clock::now();
    StopSignals signals;
    std::vector<std::unique_ptr<ChildProcess>> children;
    std::vector<std::string> partFiles;
    for (int i = 0; i < jobs; ++i) {
        const fs::path part = parts.path / ("part-" + std::to_string(i) + ".mkv");
        std::vector<std::string> command = {program};
        // Ut Video: the parts live only until they are decoded here, so the
        // processor time matters more than the size.
        const std::vector<std::string> rest =
            i == 0 ? argumentsForSegment(arguments, {i, jobs}, kStandardOutput)
                   : argumentsForSegment(arguments, {i, jobs}, part.string(), kVideoColours);
        command.insert(command.end(), rest.begin(), rest.end());
        const std::string threads = chosen != nullptr ? chosen : std::to_string(shares[static_cast<std::size_t>(i)]);
        const fs::path log = parts.path / ("part-" + std::to_string(i) + ".log");
        children.push_back(std::make_unique<ChildProcess>(
            command, log.string(), std::vector<std::pair<std::string, std::string>>{{"LP_NUM_THREADS", threads}},
            i == 0 ? std::optional<std::intptr_t>(converter->inputHandle()) : std::nullopt));
        partFiles.push_back(part.string());
    }
    std::string each = chosen != nullptr ? chosen : std::to_string(shares.back());
    if (chosen == nullptr && shares.front() != shares.back())
        each += " to " + std::to_string(shares.front());
    std::printf("Rendering %d segments side by side, %s llvmpipe threads each.\n", jobs, each.c_str());
    std::fflush(stdout);

    const auto stopAll = [&] {
        for (auto& child : children)
            child->kill();
        children.clear(); // waits for them to end
    };
    int done = 0;
    std::vector<bool> reported(static_cast<std::size_t>(jobs), false);
    // The part being decoded into the video, and the next one to decode.
    std::unique_ptr<ChildProcess> decoder;
    int next = 1;
    int64_t spanFrames = 0;
    // One bar for them all, once every process has said how many frames it has.
    std::unique_ptr<Progress> progress;
    auto showProgress = [&] {
        int64_t framesDone = 0, frames = 0;
        for (int i = 0; i < jobs; ++i) {
            const auto [partDone, partFrames] = progressIn(parts.path / ("part-" + std::to_string(i) + ".log"));
            if (partFrames == 0)
                return;
            framesDone += partDone;
            frames += partFrames;
        }
        if (!progress)
            progress = std::make_unique<Progress>(frames, stderr, start);
        progress->update(framesDone);
    };
    const auto secondsSoFar = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto say = [&](const std::string& line) {
        // A bar on a terminal is redrawn in place: the line goes under it.
        std::fprintf(stderr, "%s%s\n", progress && Progress::isTerminal(stderr) ? "\n" : "", line.c_str());
    };
    while (next < jobs || decoder || converter) {
        if (StopSignals::asked()) {
            decoder.reset();
            stopAll();
            throw CaptureError("stopped: the segments were ended and nothing was written");
        }
        if (done < jobs)
            showProgress();
        for (int i = 0; i < jobs; ++i) {
            if (reported[static_cast<std::size_t>(i)])
                continue;
            const std::optional<int> status = children[static_cast<std::size_t>(i)]->poll();
            if (!status)
                continue;
            reported[static_cast<std::size_t>(i)] = true;
            const double seconds = secondsSoFar();
            if (*status != 0) {
                decoder.reset();
                const fs::path log = parts.path / ("part-" + std::to_string(i) + ".log");
                stopAll();
                const std::string tail = tailOf(log, 8);
                throw CaptureError("segment " + std::to_string(i) + "/" + std::to_string(jobs) + " failed (exit status " +
                                   std::to_string(*status) + ") after " + std::to_string(static_cast<int>(seconds)) +
                                   " s; the others were stopped and nothing was written. Its last lines:\n" + tail);
            }
            ++done;
            char line[160];
            std::snprintf(line, sizeof line, "Segment %d/%d done after %.1f s (%d of %d)%s.", i, jobs, seconds, done,
                          jobs, i == 0 ? ", streamed into the video" : "");
            say(line);
        }
        if (decoder) {
            const std::optional<int> status = decoder->poll();
            if (status) {
                decoder.reset();
                if (*status != 0) {
                    stopAll();
                    throw CaptureError("ffmpeg failed to decode part " + std::to_string(next) + " into the video (exit status " +
                                       std::to_string(*status) + "); no video was written. Its last lines:\n" +
                                       tailOf(parts.path / ("decode-" + std::to_string(next) + ".log"), 8));
                }
                // Decoded: its file is not needed any more, and a 4K part is large.
                std::error_code ignored;
                fs::remove(partFiles[static_cast<std::size_t>(next)], ignored);
                ++next;
            }
        }
        // The first segment's frames are all in once its conversion has ended.
        if (converter && reported[0]) {
            const int status = converter->finish();
            converter.reset();
            if (status != 0) {
                stopAll();
                throw CaptureError("ffmpeg failed to convert the first segment's frames for the video (exit status " +
                                   std::to_string(status) + "); no video was written");
            }
        }
        // The next part follows once the first segment has streamed all its
        // frames and the part's own process has written it whole.
        if (!decoder && !converter && next < jobs && reported[0] && reported[static_cast<std::size_t>(next)]) {
            const std::string& file = partFiles[static_cast<std::size_t>(next)];
            const PartInfo part = probePart(file, parts.path.string());
            if (next == 1)
                spanFrames = part.spanFrames;
            if (part.segment.index != next || part.segment.count != jobs || part.width != options.width ||
                part.height != options.height || part.fps != options.fps || part.from != from ||
                part.spanFrames != spanFrames) {
                stopAll();
                throw CaptureError("part " + std::to_string(next) + " ('" + file + "') is not the segment it was asked for");
            }
            if (next == 1) {
                char line[160];
                std::snprintf(line, sizeof line, "Decoding the other %d parts into the video after %.1f s.", jobs - 1,
                              secondsSoFar());
                say(line);
            }
            decoder = std::make_unique<ChildProcess>(
                std::vector<std::string>{ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-i", file,
                                         "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "yuv420p", "pipe:1"},
                (parts.path / ("decode-" + std::to_string(next) + ".log")).string(),
                std::vector<std::pair<std::string, std::string>>{}, video.input());
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    video.finish();
    std::printf("Joined %d parts into %s: %dx%d at %d fps from %.3f s, with its soundtrack, after %.1f s.\n", jobs,
                options.out.c_str(), options.width, options.height, options.fps, from, secondsSoFar());
    return 0;
}

} // namespace Kovra::capture
