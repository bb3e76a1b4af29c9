/*
 * Checks the capture tool's logic without rendering anything: reading options, timing frames,
 * sharing a span out among parts, joining the parts, and writing frames to disk. Options become a
 * CaptureOptions, frame numbers become times through a FramePlan, and a span is cut either by
 * frame count or by estimated work. Frames then go through a FrameWriter or straight into a sink,
 * which must be finished for its output to appear under the final name. Bad input surfaces as
 * OptionError or CaptureError, and many tests compare the whole message, so rewording one means
 * changing its case here.
 */
#include "tools/capture/capture_options.h"
#include "tools/capture/frame_costs.h"
#include "tools/capture/frame_plan.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/frame_writer.h"
#include "tools/capture/jobs_run.h"
#include "tools/capture/progress.h"
#include "tools/capture/segment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace Kovra::capture;
namespace fs = std::filesystem;

namespace {

CaptureOptions parse(std::vector<std::string> arguments)
{
    return parseCaptureOptions(arguments);
}

// Gives the message of the refusal, or an empty text when the options are accepted, so a wrongly
// accepted option shows up as a mismatch in the table.
std::string errorOf(std::vector<std::string> arguments)
{
    try {
        parseCaptureOptions(arguments);
    } catch (const OptionError& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(CaptureOptions, DefaultsAndEveryOption)
{
    // With no arguments the span has no end and the output counts as a video.
    const CaptureOptions defaults = parse({});
    EXPECT_EQ(defaults.width, 1280);
    EXPECT_EQ(defaults.height, 720);
    EXPECT_EQ(defaults.fps, 60);
    EXPECT_EQ(defaults.from.value, 0.0);
    EXPECT_FALSE(defaults.to.has_value());
    EXPECT_TRUE(writesVideo(defaults));
    EXPECT_FALSE(defaults.shareable);

    // One time is given in rows and the other in seconds, to show that each keeps its own unit
    // until it is converted.
    const CaptureOptions all =
        parse({"--size", "640x360", "--fps", "30", "--from", "512r", "--to", "20.5", "--out", "frames", "--stills", "9"});
    EXPECT_EQ(all.width, 640);
    EXPECT_EQ(all.height, 360);
    EXPECT_EQ(all.fps, 30);
    EXPECT_TRUE(all.from.inRows);
    // Rows become seconds by dividing by the rows per second: 512 / 34.8 is about 14.71 s.
    EXPECT_DOUBLE_EQ(all.from.seconds(34.8), 512 / 34.8);
    ASSERT_TRUE(all.to.has_value());
    EXPECT_FALSE(all.to->inRows);
    // A time given in seconds ignores the row rate passed in.
    EXPECT_DOUBLE_EQ(all.to->seconds(34.8), 20.5);
    EXPECT_EQ(all.stills, 9);
    EXPECT_FALSE(writesVideo(all));
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--encode", "share"}).shareable);
    EXPECT_FALSE(parse({"--encode", "fast"}).shareable);

    // The warm-up: none given is the show's own need, 0 a cold start.
    EXPECT_FALSE(defaults.warmup.has_value());
    // An empty optional is not equal to 0.0, so this also proves that an explicit zero is kept
    // apart from no warm-up given.
    EXPECT_EQ(parse({"--warmup", "0"}).warmup, 0.0);
    EXPECT_EQ(parse({"--warmup", "2.5"}).warmup, 2.5);
}

TEST(CaptureOptions, StillsAtTakesAListOfSecondsAndRows)
{
    // The list mixes units, and each entry is read on its own: 256r is about 7.36 s, 2.5 stays 2.5
    // s.
    const CaptureOptions options = parse({"--stills-at", "256r,2.5,768r", "--out", "sheet.png"});
    ASSERT_EQ(options.stillsAt.size(), 3u);
    EXPECT_DOUBLE_EQ(options.stillsAt[0].seconds(34.8), 256 / 34.8);
    EXPECT_DOUBLE_EQ(options.stillsAt[1].seconds(34.8), 2.5);
    EXPECT_TRUE(options.stillsAt[2].inRows);
    EXPECT_TRUE(writesContactSheet(options));
    // Asking for stills rules out a video even when the output is named .mp4.
    EXPECT_FALSE(writesVideo(parse({"--stills-at", "1", "--out", "sheet.mp4"})));
    EXPECT_FALSE(writesContactSheet(parse({"--out", "frames"})));
}

TEST(CaptureOptions, BadOptionsSayWhatIsWrong)
{
    // Each case expects a single message, so where several rules could object, the expected text
    // also fixes which one speaks. For example, 3/3 is well formed but past the last part, and
    // gets a different message from 1/0, which has no parts at all.
    struct Case { std::vector<std::string> arguments; const char* error; };
    for (const Case& c : {
             Case{{"--size", "640"}, "--size wants WIDTHxHEIGHT, not '640'"},
             Case{{"--size", "641x360"}, "--size wants even numbers, not '641x360'"},
             Case{{"--size", "0x360"}, "--size width wants a whole number from 4 to 8192, not '0'"},
             // The smallest the renderer can make, said; below it the targets are incomplete.
             Case{{"--size", "2x2"}, "--size width wants a whole number from 4 to 8192, not '2'"},
             Case{{"--size", "640x2"}, "--size height wants a whole number from 4 to 8192, not '2'"},
             Case{{"--fps", "fast"}, "--fps wants a whole number from 1 to 1000, not 'fast'"},
             Case{{"--from", "-1"}, "--from wants seconds (12.5) or rows (512r), not '-1'"},
             Case{{"--to", "12x"}, "--to wants seconds (12.5) or rows (512r), not '12x'"},
             Case{{"--to", "r"}, "--to wants seconds (12.5) or rows (512r), not 'r'"},
             Case{{"--out"}, "--out needs a value"},
             Case{{"--loud"}, "unknown option '--loud' (see --help)"},
             Case{{"--encode", "small"}, "--encode wants fast or share, not 'small'"},
             Case{{"--stills-at", "1r,,2r"}, "--stills-at wants seconds (12.5) or rows (512r), not ''"},
             Case{{"--stills-at", "1r,2x"}, "--stills-at wants seconds (12.5) or rows (512r), not '2x'"},
             Case{{"--stills", "4", "--stills-at", "1r"}, "--stills and --stills-at cannot be combined"},
             // Beyond any show, and beyond what a frame number holds once multiplied by the rate.
             Case{{"--stills-at", "1e308"}, "--stills-at 1e308 is later than any show: times go up to 1000000 (seconds or rows)"},
             Case{{"--to", "2000000r"}, "--to 2000000r is later than any show: times go up to 1000000 (seconds or rows)"},
             Case{{"--from", "1e19"}, "--from 1e19 is later than any show: times go up to 1000000 (seconds or rows)"},
             Case{{"video.mp4"}, "unexpected argument 'video.mp4' (see --help)"},
             Case{{"--segment", "3/3", "--out", "p.mkv"},
                  "--segment 3/3: parts are counted from 0, so the last of 3 is 2"},
             Case{{"--segment", "1/0", "--out", "p.mkv"},
                  "--segment wants I/K, part I (from 0) of K parts, not '1/0'"},
             Case{{"--segment", "-1/3", "--out", "p.mkv"},
                  "--segment wants I/K, part I (from 0) of K parts, not '-1/3'"},
             Case{{"--segment", "1"}, "--segment wants I/K, part I (from 0) of K parts, not '1'"},
             Case{{"--segment", "0/2", "--out", "p.mp4"},
                  "--segment writes a lossless part: give --out FILE.mkv (or - for raw frames)"},
             Case{{"--segment", "0/2", "--lossless", "png", "--out", "p.mkv"},
                  "--lossless wants ffv1, utvideo or utvideo-yuv420p, not 'png'"},
             Case{{"--lossless", "utvideo", "--out", "p.mp4"},
                  "--lossless is how a --segment part is coded: give --segment too"},
             Case{{"--jobs", "2", "--lossless", "utvideo", "--out", "p.mp4"},
                  "--lossless is how a --segment part is coded: give --segment too"},
             Case{{"--out", "-"}, "--out - (raw frames to the standard output) is for --segment only"},
             Case{{"--segment", "0/2", "--jobs", "2", "--out", "p.mkv"}, "--segment and --jobs cannot be combined"},
             Case{{"--jobs", "2", "--stills", "4", "--out", "s.mp4"}, "--jobs cannot be combined with --stills"},
             Case{{"--jobs", "2", "--out", "frames"}, "--jobs writes a video: give --out FILE.mp4"},
             Case{{"--jobs", "0"}, "--jobs wants a whole number from 1 to 64, not '0'"},
             Case{{"--join", "--out", "a.mp4"}, "--join needs the parts to join"},
             Case{{"--join", "a.mkv", "--out", "a.mkv"}, "--join writes a video: give --out FILE.mp4"},
             Case{{"--join", "a.mkv", "--size", "640x360"},
                  "--join takes only the parts, --out and --encode, not --size (the parts hold their span, size and rate)"},
             Case{{"--warmup", "-1"}, "--warmup wants seconds from 0 to 3600, not '-1'"},
             Case{{"--warmup", "2s"}, "--warmup wants seconds from 0 to 3600, not '2s'"},
             Case{{"--warmup", "nan"}, "--warmup wants seconds from 0 to 3600, not 'nan'"},
             Case{{"--warmup", "1e9"}, "--warmup wants seconds from 0 to 3600, not '1e9'"},
             Case{{"--warmup", ""}, "--warmup wants seconds from 0 to 3600, not ''"},
         })
        EXPECT_EQ(errorOf(c.arguments), c.error) << c.arguments.front();
}

TEST(CaptureOptions, OutputPathsMeanWhatTheyMeanFromTheCallersFolder)
{
    // The folder is put in front as plain text: a trailing slash and a ".." survive, and only an
    // absolute output path is left alone.
    struct Case { const char* out; const char* caller; const char* expected; };
    for (const Case& c : {
             Case{"frames/", "/home/ada/my shows", "/home/ada/my shows/frames/"},
             Case{"clip.mp4", "/home/ada", "/home/ada/clip.mp4"},
             Case{"../up/clip.mp4", "/home/ada", "/home/ada/../up/clip.mp4"},
             Case{"-dash.mp4", "/home/ada", "/home/ada/-dash.mp4"},
             Case{"/tmp/clip.mp4", "/home/ada", "/tmp/clip.mp4"},
             Case{"frames", "", "frames"}, // started directly: the working folder's own meaning
         })
        EXPECT_EQ(fromCallerFolder(c.out, c.caller), c.expected) << c.out << " from " << c.caller;
    // A caller's folder that is itself relative is refused, since joining it would still leave the
    // result depending on the working folder.
    EXPECT_THROW(fromCallerFolder("frames", "home/ada"), OptionError);
}

TEST(FramePlan, FrameNIsRenderedAtExactlyNOverFps)
{
    // The comparison is exact on purpose. Each time must come from its frame number in one
    // division, because adding 1/60 again and again would gather rounding errors and frames would
    // drift from their moments.
    const FramePlan plan(0.0, 60, 600);
    for (int64_t n : {0, 1, 59, 60, 61, 599})
        EXPECT_EQ(plan.timeOf(n), static_cast<double>(n) / 60.0) << n;
    EXPECT_EQ(plan.step(), 1.0 / 60.0);
    // Without a frame count the plan has no end, and times still count from its start: frame 3 is
    // at 10.0 + 3 / 30 = 10.1 s.
    const FramePlan later(10.0, 30, std::nullopt);
    EXPECT_EQ(later.timeOf(3), 10.0 + 3.0 / 30.0);
}

TEST(FramePlan, SpanAndStills)
{
    EXPECT_EQ(framesBetween(0.0, 2.0, 30), 60);
    EXPECT_EQ(framesBetween(1.0, 1.5, 60), 30);
    // A started frame counts as a whole one: 0.01 s at 60 fps is 0.6 of a frame and gives 1.
    EXPECT_EQ(framesBetween(0.0, 0.01, 60), 1);
    EXPECT_EQ(framesBetween(5.0, 5.0, 60), 0);
    // A span that ends before it starts is empty; the count does not go negative.
    EXPECT_EQ(framesBetween(5.0, 4.0, 60), 0);
    // Stills are spread evenly with both ends included: five over frames 0 to 100 lie 100 / 4 = 25
    // apart.
    EXPECT_EQ(FramePlan::stillFrames(5, 101), (std::vector<int64_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(FramePlan::stillFrames(1, 50), (std::vector<int64_t>{0}));
    // When more stills are wanted than there are frames, each frame is given once and none is
    // repeated.
    EXPECT_EQ(FramePlan::stillFrames(4, 2), (std::vector<int64_t>{0, 1}));
}

TEST(FramePlan, StillsAtChosenTimesPickTheFirstFrameAtOrAfterEach)
{
    const FramePlan plan(10.0, 10, 100); // frames at 10.0, 10.1, ... 19.9 s
    // Out of order and repeated times give each frame once, in order; a time
    // on a frame picks that frame, one just after it the next.
    EXPECT_EQ(plan.framesAt({15.0, 10.0, 10.05, 19.9, 15.0}), (std::vector<int64_t>{0, 1, 50, 99}));
    // The time lies about 0.147 s after the start, which is 1.47 frames at 10 fps, so the next
    // whole frame is 2.
    EXPECT_EQ(plan.framesAt({10.0 + 512 / 34.8 / 100}), (std::vector<int64_t>{2}));
    EXPECT_THROW(plan.framesAt({9.5}), std::out_of_range);
    // The last frame, 99, is at 19.9 s. A later time would need frame 100, which the plan does not
    // have, so it is refused rather than moved back to the last one.
    EXPECT_THROW(plan.framesAt({19.95}), std::out_of_range);
    const FramePlan open(0.0, 10, std::nullopt);
    // An open plan has no last frame to exceed: 1000 s at 10 fps is simply frame 10000.
    EXPECT_EQ(open.framesAt({1000.0}), (std::vector<int64_t>{10000}));
    // Times whose frame number no int64 holds are out of range, not a wrapped number.
    for (const double far : {1e19, 1e308, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_THROW(plan.framesAt({far}), std::out_of_range) << far;
        EXPECT_THROW(open.framesAt({far}), std::out_of_range) << far;
    }
    // A count too large is capped at 2 to the 53rd, up to which a double still holds every whole
    // number. The product here would overflow to infinity.
    EXPECT_EQ(framesBetween(0.0, 1e308, 1000), int64_t(1) << 53);
    EXPECT_EQ(framesBetween(0.0, std::nan(""), 60), 0);
}

TEST(Progress, LineShowsFramesRateAndTimeLeft)
{
    // A quarter of the frames fills 2.5 of the 10 cells, shown as 2. The 450 frames left at 15 fps
    // take 30 s.
    EXPECT_EQ(Progress::line(150, 600, 15.0, 10), "[##--------] 150/600 frames  15.0 fps  0:30 left");
    EXPECT_EQ(Progress::line(600, 600, 20.0, 4), "[####] 600/600 frames  20.0 fps  0:00 left");
    // Before there is a rate no time left can be worked out, so the line stops after the frame
    // count.
    EXPECT_EQ(Progress::line(0, 600, 0.0, 4), "[----] 0/600 frames");
}

// Gives each sink test an empty folder and one small frame. Several tests check that the folder is
// empty again afterwards, so nothing else may be put in it here.
class Sinks : public testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test processes running side by side out of each other's
        // folders. Numbers get reused, so whatever an earlier run left is removed first.
        dir = fs::temp_directory_path() / ("kovra-sink-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        frame.width = 4;
        frame.height = 2;
        // Four bytes per pixel: 4 x 2 pixels need 32 bytes, and the buffer has to match the width
        // and height set above.
        frame.rgba.assign(4 * 2 * 4, 200);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    Frame frame;
};

TEST_F(Sinks, PngFolderAppearsOnlyWhenFinished)
{
    CaptureOptions options;
    options.out = (dir / "frames").string();
    {
        // The last argument lists the frames chosen for stills; it is empty here because a folder
        // takes every frame.
        auto sink = makeSink(options, "", 0.0, {});
        sink->write(0, frame);
        sink->write(1, frame);
        // Until it is finished the capture lives under another name, so a folder called frames can
        // be relied on to be complete.
        EXPECT_FALSE(fs::exists(dir / "frames"));
        sink->finish();
    }
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame_000000.png"));
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame_000001.png"));
    EXPECT_FALSE(fs::exists(dir / "frames.partial"));
}

TEST_F(Sinks, AFolderNamedWithATrailingSlashIsThatFolder)
{
    fs::create_directories(dir / "frames"); // an empty folder may be there already
    CaptureOptions options;
    // If the slashes were kept, adding .partial would name a hidden entry inside the target
    // instead of a folder beside it; the last check looks for exactly that.
    options.out = (dir / "frames").string() + "//";
    {
        auto sink = makeSink(options, "", 0.0, {});
        sink->write(0, frame);
        sink->finish();
    }
    EXPECT_TRUE(fs::exists(dir / "frames" / "frame_000000.png"));
    EXPECT_FALSE(fs::exists(dir / "frames.partial"));
    EXPECT_FALSE(fs::exists(dir / "frames" / ".partial"));
}

TEST_F(Sinks, AnAbandonedCaptureLeavesNothing)
{
    CaptureOptions options;
    options.out = (dir / "frames").string();
    {
        auto sink = makeSink(options, "", 0.0, {});
        // The sink goes out of scope without being finished, and its destructor has to clear away
        // the frame already written.
        sink->write(0, frame);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Sinks, RefusesToMixIntoAFolderThatHasFiles)
{
    fs::create_directories(dir / "frames");
    // One foreign file is enough for a refusal, whereas the empty folder of the earlier test is
    // accepted.
    std::ofstream(dir / "frames" / "keep.txt") << "x";
    CaptureOptions options;
    options.out = (dir / "frames").string();
    // The refusal comes when the sink is made, so no frame is rendered for nothing.
    EXPECT_THROW(makeSink(options, "", 0.0, {}), CaptureError);
}

TEST_F(Sinks, VideoNeedsFfmpegAndAWritableFolder)
{
    CaptureOptions options;
    options.out = "/nonexistent-folder/show.mp4";
    // A missing folder is reported before anything is started, even with the usual PATH in place.
    EXPECT_THROW(makeSink(options, "song.mp3", 0.0, {}), CaptureError);

    // The value is copied into a string because setenv may invalidate the pointer getenv returned;
    // a PATH that is not set becomes an empty text rather than a null pointer.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The search path now holds only the empty test folder, so ffmpeg cannot be found even where
    // it is installed.
    setenv("PATH", dir.c_str(), 1);
    options.out = (dir / "show.mp4").string();
    std::string error;
    try {
        makeSink(options, "song.mp3", 0.0, {});
    } catch (const CaptureError& e) {
        error = e.what();
    }
    // The environment belongs to the whole process, so PATH is restored before the check; later
    // tests would otherwise run without it.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(error, "ffmpeg is not installed (apt-get install ffmpeg), so no video can be written");
}

TEST_F(Sinks, ContactSheetKeepsOnlyTheChosenFrames)
{
    CaptureOptions options;
    options.stills = 2;
    options.out = (dir / "sheet.png").string();
    // Frames 0 and 2 are chosen while 0, 1 and 2 are written: the caller passes on every frame and
    // the sink picks.
    auto sink = makeSink(options, "", 0.0, {0, 2});
    for (int64_t i = 0; i < 3; ++i)
        sink->write(i, frame);
    sink->finish();
    EXPECT_TRUE(fs::exists(dir / "sheet.png"));
    // The unfinished sheet also ends in .png, after the .partial, and must be gone once the sheet
    // has its final name.
    EXPECT_FALSE(fs::exists(dir / "sheet.png.partial.png"));
}

// A disk that fills up: every file this process writes stops at a few bytes
// (the write fails with EFBIG instead of the signal), for as long as it lives.
class FullDisk {
public:
    // Sets up the limit in an order that matters: the signal is ignored first, because by default
    // going over the limit ends the process.
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &before);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Undoes the two steps in reverse, lifting the limit while the signal is still ignored.
    // Without this every later test in the process would fail to write.
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
    }

private:
    rlimit before{};
    // The earlier handling of the signal, kept so that the destructor can hand it back.
    void (*previous)(int) = nullptr;
};

TEST_F(Sinks, AFullDiskFailsTheCaptureNamingTheFileAndLeavesNothing)
{
    struct Case { const char* out; std::vector<int64_t> stills; const char* named; };
    // The error must name the unfinished file, as that is the one being written when the space
    // runs out.
    for (const Case& c : {
             Case{"frames", {}, "frames.partial/frame_000000.png"},
             Case{"sheet.png", {0}, "sheet.png.partial.png"},
         }) {
        CaptureOptions options;
        options.out = (dir / c.out).string();
        // The number of stills follows the list: none makes a folder of frames, one makes a
        // contact sheet.
        options.stills = int(c.stills.size());
        std::string error;
        try {
            auto sink = makeSink(options, "", 0.0, c.stills);
            // Declared after the sink and so destroyed before it: the limit is gone again by the
            // time the sink removes what it had begun.
            FullDisk full;
            sink->write(0, frame);
            // The failure may come from the write or only here, since a sheet can be put together
            // once all its frames are in; both calls stand inside the try.
            sink->finish();
        } catch (const CaptureError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find((dir / c.named).string()), std::string::npos) << c.out << ": " << error;
        // This is the system's text for EFBIG, so the cause reaches the user along with the file
        // name.
        EXPECT_NE(error.find("File too large"), std::string::npos) << c.out << ": " << error;
        // The folder is checked inside the loop, so leftovers of the first case cannot be blamed
        // on the second.
        EXPECT_TRUE(fs::is_empty(dir)) << c.out;
    }
}

TEST(SplitOptions, SegmentsJoinsAndJobs)
{
    const CaptureOptions segment = parse({"--segment", "2/3", "--out", "p.mkv"});
    ASSERT_TRUE(segment.segment.has_value());
    EXPECT_EQ(segment.segment->index, 2);
    EXPECT_EQ(segment.segment->count, 3);
    EXPECT_EQ(parse({"--segment", "0/1", "--out", "p.mkv"}).segment->count, 1);
    // Leading zeros are accepted and read as decimal: 00 is 0 and 07 is 7.
    EXPECT_EQ(parse({"--segment", "00/12", "--out", "p.mkv"}).segment->index, 0);
    EXPECT_EQ(parse({"--segment", "07/12", "--out", "p.mkv"}).segment->index, 7);

    // A part whose name begins with two dashes can still be given by writing ./ in front, which
    // keeps it from looking like an option.
    const CaptureOptions join = parse({"--join", "a.mkv", "b c.mkv", "./--odd.mkv", "--out", "all.mp4"});
    EXPECT_EQ(join.join, (std::vector<std::string>{"a.mkv", "b c.mkv", "./--odd.mkv"}));
    EXPECT_EQ(join.out, "all.mp4");
    // The list of parts ends at the next option or at the end of the arguments, so --join may
    // stand before or after --out.
    EXPECT_EQ(parse({"--out", "all.mp4", "--join", "a.mkv", "b.mkv"}).join.size(), 2u);

    // A job's own command line is the caller's without --jobs and --out and their values, followed
    // by the segment and the part's file. Passing --jobs on would be refused, as it cannot be
    // combined with --segment.
    EXPECT_EQ(parse({"--jobs", "3"}).jobs, 3);
    // The processes get every other choice as given, their own segment and part.
    EXPECT_EQ(argumentsForSegment({"--size", "320x180", "--jobs", "3", "--from", "512r", "--out", "x.mp4"}, {1, 3},
                                  "/tmp/p/part-1.mkv"),
              (std::vector<std::string>{"--size", "320x180", "--from", "512r", "--segment", "1/3", "--out",
                                        "/tmp/p/part-1.mkv"}));
    // The part's coding is the caller's to choose: a --lossless given goes.
    EXPECT_EQ(argumentsForSegment({"--lossless", "ffv1", "--jobs", "3", "--out", "x.mp4"}, {2, 3}, "p.mkv", "utvideo"),
              (std::vector<std::string>{"--segment", "2/3", "--out", "p.mkv", "--lossless", "utvideo"}));
    EXPECT_EQ(parse({"--segment", "1/3", "--lossless", "utvideo", "--out", "p.mkv"}).lossless, "utvideo");
    // A part is coded as ffv1 unless told otherwise.
    EXPECT_EQ(parse({"--segment", "1/3", "--out", "p.mkv"}).lossless, "ffv1");
    EXPECT_EQ(parse({"--segment", "0/3", "--out", "-"}).out, "-");
}

TEST(Segments, EveryFrameOnceInPartsThatDifferByAtMostOne)
{
    // The totals include fewer frames than parts, as 1 frame in 15 parts, where some parts are
    // empty, and numbers that do not divide evenly, as 61 in 2.
    for (const int64_t total : {1, 2, 7, 60, 61, 8742}) {
        for (const int count : {1, 2, 3, 4, 7, 15}) {
            // The smallest starts at the total and the largest at zero, so the first part replaces
            // both.
            int64_t next = 0, smallest = total, largest = 0;
            for (int index = 0; index < count; ++index) {
                const FrameRange range = segmentFrames(total, {index, count});
                // Each part has to start just where the one before ended, which rules out gaps and
                // overlaps at once.
                EXPECT_EQ(range.first, next) << total << " frames, part " << index << " of " << count;
                next = range.first + range.count;
                smallest = std::min(smallest, range.count);
                largest = std::max(largest, range.count);
            }
            // Together with the starts checked above, this shows that no frame at the end is lost.
            EXPECT_EQ(next, total) << total << " frames in " << count;
            EXPECT_LE(largest - smallest, 1) << total << " frames in " << count;
        }
    }
}

namespace {

// Part costs of a split, each its frames and its warm-up.
std::vector<int64_t> partCosts(const SpanWork& work, const std::vector<int64_t>& bounds)
{
    // Works out what a split costs independently of splitByWork, so the tests can judge its
    // balance. The bounds hold one more entry than there are parts, the last being the end of the
    // span.
    std::vector<int64_t> costs;
    for (std::size_t j = 0; j + 1 < bounds.size(); ++j) {
        int64_t cost = 0;
        // A part pays for its warm-up too, so counting starts that many frames before its first.
        // The frame can be negative there; adding the lead makes it an index. With a lead of 30,
        // frame -10 reads entry 20.
        for (int64_t frame = bounds[j] - work.warmup[static_cast<std::size_t>(bounds[j])]; frame < bounds[j + 1];
             ++frame)
            cost += work.cost[static_cast<std::size_t>(frame + work.lead)];
        costs.push_back(cost);
    }
    return costs;
}

// The simplest work: no lead, a cost of 1 for each frame and no warm-up. Tests start from this and
// change only what they are about.
SpanWork evenWork(int64_t total)
{
    return {0, std::vector<int64_t>(static_cast<std::size_t>(total), 1),
            std::vector<int64_t>(static_cast<std::size_t>(total), 0)};
}

} // namespace

TEST(Segments, SplitByWorkOfEvenFramesIsTheSplitByCount)
{
    for (const int64_t total : {1, 2, 7, 60, 61, 8742})
        for (const int count : {1, 2, 3, 4, 7, 15})
            for (int index = 0; index < count; ++index) {
                // With even costs and no warm-up both ways of splitting must agree frame for
                // frame, including which parts get the extra frame and which are empty.
                const FrameRange byWork = segmentFrames(evenWork(total), {index, count});
                const FrameRange byCount = segmentFrames(total, {index, count});
                EXPECT_EQ(byWork.first, byCount.first) << total << " frames, part " << index << " of " << count;
                EXPECT_EQ(byWork.count, byCount.count) << total << " frames, part " << index << " of " << count;
            }
}

TEST(Segments, SplitByWorkEvensOutCostlyStretchesAndLongWarmUps)
{
    // 600 frames, the middle third three times as costly: two parts of 500
    // each, cut at 300, not at the middle.
    SpanWork costly = evenWork(600);
    // The whole then costs 200 + 600 + 200 = 1000. Up to frame 300 it is 200 + 100 x 3 = 500,
    // exactly half.
    std::fill(costly.cost.begin() + 200, costly.cost.begin() + 400, 3);
    EXPECT_EQ(splitByWork(costly, 2), (std::vector<int64_t>{0, 300, 600}));
    const std::vector<int64_t> three = partCosts(costly, splitByWork(costly, 3));
    // A cut can only fall between frames, so the parts may differ by as much as the dearest frame,
    // which costs 3.
    EXPECT_LE(*std::max_element(three.begin(), three.end()) - *std::min_element(three.begin(), three.end()), 3);

    // A part that starts in frames 100 to 199 warms up from frame 50, others
    // over 10 frames (the grid has 30 before the span): the cut leaves that
    // stretch (at 200: parts of 210 and 110, at 99: 109 and 211) rather than
    // costing its warm-up (the even cut at 150: 160 and 250).
    SpanWork warming = evenWork(300);
    warming.lead = 30;
    // The cost list begins at the lead, so raising the lead to 30 requires 30 more entries in
    // front; otherwise each frame would read the cost of another.
    warming.cost.insert(warming.cost.begin(), 30, 1);
    for (int64_t i = 0; i < 300; ++i)
        warming.warmup[static_cast<std::size_t>(i)] = i >= 100 && i < 200 ? i - 50 : std::min<int64_t>(10, i + 30);
    EXPECT_EQ(splitByWork(warming, 2), (std::vector<int64_t>{0, 200, 300}));
    // The first part also warms up over 10 frames before the span: 10 + 200 = 210. The second runs
    // from frame 190 to 299, which is 110.
    EXPECT_EQ(partCosts(warming, splitByWork(warming, 2)), (std::vector<int64_t>{210, 110}));

    // Every part but the first warms up over 120 frames: the first is longer
    // by about that much, and neighbours cost within a frame of each other;
    // a thousand parts still cut every frame once, in order.
    for (const int count : {2, 3, 8, 1000}) {
        SpanWork warmed = evenWork(8742);
        // A warm-up cannot reach back past frame 0 here, as this work has no lead: frame 50 warms
        // up over 50 frames, frame 500 over 120.
        for (int64_t i = 0; i < 8742; ++i)
            warmed.warmup[static_cast<std::size_t>(i)] = std::min<int64_t>(i, 120);
        const std::vector<int64_t> bounds = splitByWork(warmed, count);
        ASSERT_EQ(bounds.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(bounds.front(), 0);
        EXPECT_EQ(bounds.back(), 8742);
        // The bounds must rise strictly, so no part is empty even when a thousand parts leave
        // fewer than nine frames each.
        for (std::size_t j = 1; j < bounds.size(); ++j)
            EXPECT_LT(bounds[j - 1], bounds[j]) << count << " parts, cut " << j;
        // Neighbours within a frame of each other, the first holding 120 more.
        if (count > 8)
            continue;
        const std::vector<int64_t> parts = partCosts(warmed, bounds);
        for (std::size_t j = 1; j < parts.size(); ++j)
            EXPECT_LE(std::abs(parts[j] - parts[j - 1]), 1) << count << " parts, part " << j;
        // The first part has no warm-up to pay for and so holds about 120 frames more than the
        // second; asking for just over 100 leaves room for rounding.
        EXPECT_GT(bounds[1] - bounds[0], bounds[2] - bounds[1] + 100) << count << " parts";
    }

    // More parts than frames: the empty parts are the caller's to refuse.
    const std::vector<int64_t> few = splitByWork(evenWork(2), 3);
    // Only the two ends are checked, as the place of the empty part is left open.
    EXPECT_EQ(few.front(), 0);
    EXPECT_EQ(few.back(), 2);
}

TEST(Segments, SpanWorkReadsTheCostsAtTheGridsMomentsWarmUpsIncluded)
{
    // The table is read as steps: the cost is 1 until one second and 5 from then on.
    const FrameCosts costs = FrameCosts::parse("0 1\n1 5\n", "t.costs");
    // 10 frames a second from 0.8 s; a part starting at frame i warms up over
    // i + 3 frames, so the grid starts 3 frames before the span, at 0.5 s.
    const SpanWork work = spanWork(costs, 0.8, 10, 4, [](int64_t i) { return i + 3; });
    EXPECT_EQ(work.lead, 3);
    // Three lead frames and four of the span give seven moments, 0.5 to 1.1 s. The last two, 1.0
    // and 1.1 s, fall on the dearer step.
    EXPECT_EQ(work.cost, (std::vector<int64_t>{1, 1, 1, 1, 1, 5, 5}));
    // The warm-ups cover the span's own frames only, so this list is shorter than the costs by the
    // lead.
    EXPECT_EQ(work.warmup, (std::vector<int64_t>{3, 4, 5, 6}));
}

TEST(FrameCostTable, ReadsItsFiguresAndRefusesWhatItCannotRead)
{
    // Comment lines, a comment after the figures and blank lines are all skipped.
    const FrameCosts costs = FrameCosts::parse("# seconds  cost\n0 200\n2.5 310 # the breakdown\n\n4 190\n", "t");
    EXPECT_FALSE(costs.uniform());
    // A cost holds from its own time until the next line's, so 2.49 still gives 200 and 2.5 gives
    // 310. Times before the first line take its cost, and times after the last keep the last one.
    for (const auto& [seconds, cost] : std::vector<std::pair<double, int64_t>>{
             {-1.0, 200}, {0.0, 200}, {2.49, 200}, {2.5, 310}, {3.99, 310}, {4.0, 190}, {500.0, 190}})
        EXPECT_EQ(costs.at(seconds), cost) << seconds;
    EXPECT_TRUE(FrameCosts().uniform());
    // An empty table costs 1 at any time, so splitting by it comes down to splitting by frame
    // count.
    EXPECT_EQ(FrameCosts().at(3.0), 1);
    // A table that cannot be found is no error; the split merely goes without its figures.
    EXPECT_TRUE(FrameCosts::load("no/such/table.costs").uniform());

    struct Case { const char* text; const char* error; };
    for (const Case& c : {
             // Lines are counted from 1, and the message quotes the figure as it was written.
             // Equal times are refused like falling ones, since one moment cannot have two costs.
             Case{"0 200\n1\n", "'t' line 2: expected two figures, the seconds and the cost"},
             Case{"0 200 3\n", "'t' line 1: expected two figures, the seconds and the cost"},
             Case{"soon 200\n", "'t' line 1: 'soon' is not a time in seconds"},
             Case{"-1 200\n", "'t' line 1: '-1' is not a time in seconds"},
             Case{"0 200\n0 210\n", "'t' line 2: the times must rise from line to line"},
             Case{"0 0\n", "'t' line 1: '0' is not a whole cost from 1 to 1000000"},
             Case{"0 2.5\n", "'t' line 1: '2.5' is not a whole cost from 1 to 1000000"},
             Case{"0 1000001\n", "'t' line 1: '1000001' is not a whole cost from 1 to 1000000"},
         }) {
        std::string error;
        try {
            FrameCosts::parse(c.text, "t");
        } catch (const CaptureError& fault) {
            error = fault.what();
        }
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Segments, TagsReadBackToTheSamePart)
{
    // The start, 1024 / 34.8, has no exact binary form, so the tag must carry enough digits to
    // read back as the same double. The last third of 8742 frames is 2914 frames starting at 5828.
    PartInfo part{1024 / 34.8, 8742, 60, 3840, 2160, {2, 3}, segmentFrames(8742, {2, 3})};
    const PartInfo back = partFromTags(partTags(part), "p.mkv");
    EXPECT_EQ(back.from, part.from); // every bit: the frame times depend on it
    EXPECT_EQ(back.spanFrames, 8742);
    EXPECT_EQ(back.fps, 60);
    EXPECT_EQ(back.width, 3840);
    EXPECT_EQ(back.height, 2160);
    EXPECT_EQ(back.segment.index, 2);
    EXPECT_EQ(back.segment.count, 3);
    EXPECT_EQ(back.frames.first, part.frames.first);
    EXPECT_EQ(back.frames.count, part.frames.count);

    auto tags = partTags(part);
    // A missing tag must be refused; a guessed frame rate would put every frame at the wrong time.
    tags.erase("KOVRA_FPS");
    EXPECT_THROW(partFromTags(tags, "p.mkv"), CaptureError);
    tags = partTags(part);
    // The part holds 2914 frames, so from 8000 it would reach 10914, past the span's 8742.
    tags["KOVRA_FIRST_FRAME"] = "8000"; // its frames would run past the span's end
    EXPECT_THROW(partFromTags(tags, "p.mkv"), CaptureError);
    tags = partTags(part);
    // The whole text must be a number: reading just the leading 3 would let a damaged tag through.
    tags["KOVRA_SEGMENT_INDEX"] = "3x";
    EXPECT_THROW(partFromTags(tags, "p.mkv"), CaptureError);
}

namespace {

// A part of one fixed span, 60 frames at 30 fps and 160 x 90. Three parts hold 20 frames each,
// which the expected messages count on.
PartInfo partOf(int index, int count)
{
    return {29.425, 60, 30, 160, 90, {index, count}, segmentFrames(60, {index, count})};
}

// Takes the part by value and changes only its frames, to build parts that were cut by work rather
// than evenly.
PartInfo cutAt(PartInfo part, int64_t first, int64_t count)
{
    part.frames = {first, count};
    return part;
}

// Names the files p0.mkv, p1.mkv and so on by their place in the list, not by their part number,
// so a message about order can be told from one about numbering. An accepted list gives an empty
// text.
std::string joinError(const std::vector<PartInfo>& parts)
{
    std::vector<std::string> files;
    for (std::size_t i = 0; i < parts.size(); ++i)
        files.push_back("p" + std::to_string(i) + ".mkv");
    try {
        checkJoinable(parts, files);
    } catch (const CaptureError& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(Segments, JoinRefusesWhatIsNotTheWholeSpanInOrder)
{
    // Each of these differs from the middle part of three in a single field, so the message can
    // only come from that field.
    PartInfo otherSpan = partOf(1, 3);
    otherSpan.from = 30.0;
    PartInfo longer = partOf(1, 3);
    longer.spanFrames = 61;
    PartInfo larger = partOf(1, 3);
    larger.width = 320;
    PartInfo faster = partOf(1, 3);
    faster.fps = 60;
    // Uneven cuts are accepted as long as the parts meet and fill the span: 20 + 25 = 45, and 45 +
    // 15 = 60. Starting at 25 after an end at 20 leaves a gap, and ending at 59 leaves the last
    // frame out.
    struct Case { std::vector<PartInfo> parts; const char* error; };
    for (const Case& c : {
             Case{{partOf(0, 3), partOf(1, 3), partOf(2, 3)}, ""},
             Case{{partOf(0, 1)}, ""},
             Case{{partOf(0, 3), otherSpan, partOf(2, 3)},
                  "'p1.mkv' and 'p0.mkv' are parts of different spans (60 frames from 30.000 s, 160x90 at 30 fps "
                  "against 60 frames from 29.425 s, 160x90 at 30 fps); nothing was joined"},
             Case{{partOf(0, 3), longer, partOf(2, 3)},
                  "'p1.mkv' and 'p0.mkv' are parts of different spans (61 frames from 29.425 s, 160x90 at 30 fps "
                  "against 60 frames from 29.425 s, 160x90 at 30 fps); nothing was joined"},
             Case{{partOf(0, 3), larger, partOf(2, 3)},
                  "'p1.mkv' and 'p0.mkv' differ in size (320x90 against 160x90); nothing was joined"},
             Case{{partOf(0, 3), faster, partOf(2, 3)},
                  "'p1.mkv' and 'p0.mkv' differ in frame rate (60 fps against 30 fps); nothing was joined"},
             Case{{partOf(0, 3), partOf(1, 2)},
                  "'p1.mkv' and 'p0.mkv' split the span differently (into 2 against 3 parts); nothing was joined"},
             Case{{partOf(0, 3), partOf(2, 3)}, "part 1 of 3 is missing; nothing was joined"},
             Case{{partOf(0, 3), partOf(1, 3)}, "part 2 of 3 is missing; nothing was joined"},
             Case{{partOf(0, 3), partOf(1, 3), partOf(1, 3), partOf(2, 3)},
                  "part 1 of 3 is given twice ('p1.mkv' and 'p2.mkv'); nothing was joined"},
             Case{{partOf(0, 3), cutAt(partOf(1, 3), 20, 20), cutAt(partOf(2, 3), 40, 20)}, ""},
             Case{{partOf(0, 3), cutAt(partOf(1, 3), 20, 25), cutAt(partOf(2, 3), 45, 15)}, ""},
             Case{{partOf(0, 3), cutAt(partOf(1, 3), 25, 15), partOf(2, 3)},
                  "'p1.mkv' starts at frame 25 of the span, the part before it ends at frame 20: the parts were "
                  "split otherwise (by another version of the program?); nothing was joined"},
             Case{{partOf(0, 3), partOf(1, 3), cutAt(partOf(2, 3), 40, 19)},
                  "the parts end at frame 59 of the span's 60; nothing was joined"},
             Case{{partOf(0, 3), partOf(2, 3), partOf(1, 3)},
                  "the parts are out of order: 'p1.mkv' is part 2 of 3 but stands second; give them in order 0 to 2; "
                  "nothing was joined"},
         })
        EXPECT_EQ(joinError(c.parts), c.error) << c.parts.size() << " parts";
}

TEST(Jobs, LlvmpipeThreadsAreSharedOutSoEveryProcessorIsUsed)
{
    // The shares add up to the processors, with the remainder going to the first processes: 15
    // among 4 gives 4, 4, 4 and 3.
    struct Case { int processors; int jobs; std::vector<int> shares; };
    for (const Case& c : {
             Case{15, 1, {15}},
             Case{15, 3, {5, 5, 5}},
             Case{15, 4, {4, 4, 4, 3}},
             Case{2, 4, {1, 1, 1, 1}}, // more processes than processors: one thread each
         })
        EXPECT_EQ(threadShares(c.processors, c.jobs), c.shares) << c.processors << " for " << c.jobs;
}

namespace {

// A sink that keeps what it gets, and fails on the frame it is told to.
class RecordingSink : public FrameSink {
public:
    // Takes the list and the flag by reference because the writer owns the sink and destroys it,
    // while the test looks at both afterwards. A failing frame of -1 never matches, as the frames
    // count from 0.
    RecordingSink(std::vector<Frame>& keptFrames, int64_t failingFrame, bool& finishedFlag)
        : kept(keptFrames)
        , failAt(failingFrame)
        , finished(finishedFlag)
    {
    }
    void write(int64_t index, const Frame& frame) override
    {
        // The failure comes before the frame is kept, so the list holds exactly the frames written
        // before it.
        if (index == failAt)
            throw CaptureError("the disk is full");
        // The number of frames kept so far is the index expected next, so a skipped, repeated or
        // reordered frame is caught at once.
        EXPECT_EQ(index, static_cast<int64_t>(kept.size()));
        kept.push_back(frame);
    }
    void finish() override { finished = true; }
    std::vector<Frame>& kept;
    int64_t failAt;
    bool& finished;
};

// A 2x3 frame whose rows are numbered from the bottom, as GL reads them.
void fillBottomUp(Frame& frame, uint8_t mark)
{
    frame.width = 2;
    frame.height = 3;
    frame.rgba.assign(2 * 3 * 4, 0);
    // Each row of 8 bytes is filled with one value, the mark plus the row's number from the
    // bottom, so a single byte tells which row it came from.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 8; ++i)
            frame.rgba[static_cast<std::size_t>(row) * 8 + i] = static_cast<uint8_t>(mark + row);
}

} // namespace

TEST(FrameWriter, WritesEveryFrameInOrderTurnedUpright)
{
    std::vector<Frame> kept;
    bool finished = false;
    {
        FrameWriter writer(std::make_unique<RecordingSink>(kept, -1, finished), 2);
        for (int64_t index = 0; index < 50; ++index) {
            // Marks lie 4 apart so that the three row values of neighbouring frames do not
            // overlap. The largest is 49 x 4 + 2 = 198, which still fits a byte.
            fillBottomUp(writer.next(), static_cast<uint8_t>(index * 4));
            writer.submit(index, true);
        }
        // Finishing must wait for the frames still queued, as the flag and the count are read
        // right after the writer is gone.
        writer.finish();
    }
    ASSERT_TRUE(finished);
    ASSERT_EQ(kept.size(), 50u);
    for (std::size_t index = 0; index < kept.size(); ++index) {
        const uint8_t mark = static_cast<uint8_t>(index * 4);
        // The top row is the last GL read.
        EXPECT_EQ(kept[index].rgba.front(), mark + 2) << index;
        // Byte 8 begins the second row, the middle one, which keeps its place when the rows are
        // reversed.
        EXPECT_EQ(kept[index].rgba[8], mark + 1) << index;
        EXPECT_EQ(kept[index].rgba.back(), mark) << index;
    }
}

TEST(FrameWriter, AFailedWriteStopsTheRunAndNothingIsFinished)
{
    std::vector<Frame> kept;
    bool finished = false;
    std::string error;
    {
        // Failing on frame 5 means frames 0 to 4 were written, which is why five are kept in the
        // end.
        FrameWriter writer(std::make_unique<RecordingSink>(kept, 5, finished), 2);
        try {
            // Bounded: the writer's failure must reach this thread within the
            // frames the queue holds, not after all of them.
            for (int64_t index = 0; index < 1000; ++index) {
                // The frame itself does not matter here. The sink's error can come out of any call
                // on the writer, so filling, submitting and finishing all stand inside the try.
                fillBottomUp(writer.next(), 0);
                writer.submit(index, false);
            }
            writer.finish();
        } catch (const CaptureError& e) {
            error = e.what();
        }
    }
    EXPECT_EQ(error, "the disk is full");
    // A sink that failed must not be finished, or an incomplete capture would appear under its
    // final name.
    EXPECT_FALSE(finished);
    EXPECT_EQ(kept.size(), 5u);
}

TEST(FrameWriter, TurningUprightReversesTheRows)
{
    // Odd heights have a middle row that stays in place, even ones do not, and a single row must
    // come out unchanged.
    for (const int height : {1, 2, 3, 4}) {
        Frame frame;
        frame.width = 1;
        frame.height = height;
        for (int row = 0; row < height; ++row)
            frame.rgba.insert(frame.rgba.end(), 4, static_cast<uint8_t>(row));
        // Works within the same frame: the row filled with value r ends at height - 1 - r, so for
        // three rows 0, 1, 2 become 2, 1, 0.
        turnUpright(frame);
        for (int row = 0; row < height; ++row)
            EXPECT_EQ(frame.rgba[static_cast<std::size_t>(row) * 4], height - 1 - row) << height << " rows";
    }
}

// One rule for every kind of output: the folder it goes into must be there;
// none is made, and the refusal comes before any frame.
TEST_F(Sinks, AnOutputInAMissingFolderIsRefusedWhateverItsKind)
{
    struct Case { const char* out; int stills; };
    for (const Case& c : {Case{"missing/frames", 0}, Case{"missing/frames/", 0}, Case{"missing/sheet.png", 3},
                          Case{"missing/clip.mp4", 0}, Case{"missing/deeper/clip.mp4", 0}}) {
        CaptureOptions options;
        options.out = (dir / c.out).string();
        options.stills = c.stills;
        std::string error;
        try {
            // The same list of chosen frames is passed for every kind; only the output's name and
            // the number of stills decide which sink is asked for.
            makeSink(options, "song.mp3", 0.0, {0});
        } catch (const CaptureError& e) {
            error = e.what();
        }
        // For "missing/frames/" the parent path only drops the slash and still ends in frames, so
        // the expected text below goes up once more to reach the folder that is missing.
        const std::string folder = fs::path(options.out).parent_path().string();
        EXPECT_EQ(error, "cannot write into '" + (fs::path(c.out).filename().empty()
                                                      ? fs::path(folder).parent_path().string()
                                                      : folder) +
                             "': no such folder")
            << c.out;
        // An empty folder shows that the missing one was not created on the way to the refusal.
        EXPECT_TRUE(fs::is_empty(dir)) << c.out;
    }
}
