#include "tools/capture/capture_options.h"
#include "tools/capture/frame_plan.h"
#include "tools/capture/frame_sink.h"
#include "tools/capture/progress.h"

#include <gtest/gtest.h>

#include <csignal>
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
    const CaptureOptions defaults = parse({});
    EXPECT_EQ(defaults.width, 1280);
    EXPECT_EQ(defaults.height, 720);
    EXPECT_EQ(defaults.fps, 60);
    EXPECT_EQ(defaults.from.value, 0.0);
    EXPECT_FALSE(defaults.to.has_value());
    EXPECT_TRUE(writesVideo(defaults));
    EXPECT_FALSE(defaults.shareable);

    const CaptureOptions all =
        parse({"--size", "640x360", "--fps", "30", "--from", "512r", "--to", "20.5", "--out", "frames", "--stills", "9"});
    EXPECT_EQ(all.width, 640);
    EXPECT_EQ(all.height, 360);
    EXPECT_EQ(all.fps, 30);
    EXPECT_TRUE(all.from.inRows);
    EXPECT_DOUBLE_EQ(all.from.seconds(34.8), 512 / 34.8);
    ASSERT_TRUE(all.to.has_value());
    EXPECT_FALSE(all.to->inRows);
    EXPECT_DOUBLE_EQ(all.to->seconds(34.8), 20.5);
    EXPECT_EQ(all.stills, 9);
    EXPECT_FALSE(writesVideo(all));
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--encode", "share"}).shareable);
    EXPECT_FALSE(parse({"--encode", "fast"}).shareable);
}

TEST(CaptureOptions, StillsAtTakesAListOfSecondsAndRows)
{
    const CaptureOptions options = parse({"--stills-at", "256r,2.5,768r", "--out", "sheet.png"});
    ASSERT_EQ(options.stillsAt.size(), 3u);
    EXPECT_DOUBLE_EQ(options.stillsAt[0].seconds(34.8), 256 / 34.8);
    EXPECT_DOUBLE_EQ(options.stillsAt[1].seconds(34.8), 2.5);
    EXPECT_TRUE(options.stillsAt[2].inRows);
    EXPECT_TRUE(writesContactSheet(options));
    EXPECT_FALSE(writesVideo(parse({"--stills-at", "1", "--out", "sheet.mp4"})));
    EXPECT_FALSE(writesContactSheet(parse({"--out", "frames"})));
}

TEST(CaptureOptions, BadOptionsSayWhatIsWrong)
{
    struct Case { std::vector<std::string> arguments; const char* error; };
    for (const Case& c : {
             Case{{"--size", "640"}, "--size wants WIDTHxHEIGHT, not '640'"},
             Case{{"--size", "641x360"}, "--size wants even numbers, not '641x360'"},
             Case{{"--size", "0x360"}, "--size width wants a whole number from 1 to 8192, not '0'"},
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
             Case{{"video.mp4"}, "unexpected argument 'video.mp4' (see --help)"},
         })
        EXPECT_EQ(errorOf(c.arguments), c.error) << c.arguments.front();
}

TEST(CaptureOptions, OutputPathsMeanWhatTheyMeanFromTheCallersFolder)
{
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
    EXPECT_THROW(fromCallerFolder("frames", "home/ada"), OptionError);
}

TEST(FramePlan, FrameNIsRenderedAtExactlyNOverFps)
{
    const FramePlan plan(0.0, 60, 600);
    for (int64_t n : {0, 1, 59, 60, 61, 599})
        EXPECT_EQ(plan.timeOf(n), static_cast<double>(n) / 60.0) << n;
    EXPECT_EQ(plan.step(), 1.0 / 60.0);
    const FramePlan later(10.0, 30, std::nullopt);
    EXPECT_EQ(later.timeOf(3), 10.0 + 3.0 / 30.0);
}

TEST(FramePlan, SpanAndStills)
{
    EXPECT_EQ(framesBetween(0.0, 2.0, 30), 60);
    EXPECT_EQ(framesBetween(1.0, 1.5, 60), 30);
    EXPECT_EQ(framesBetween(0.0, 0.01, 60), 1);
    EXPECT_EQ(framesBetween(5.0, 5.0, 60), 0);
    EXPECT_EQ(framesBetween(5.0, 4.0, 60), 0);
    EXPECT_EQ(FramePlan::stillFrames(5, 101), (std::vector<int64_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(FramePlan::stillFrames(1, 50), (std::vector<int64_t>{0}));
    EXPECT_EQ(FramePlan::stillFrames(4, 2), (std::vector<int64_t>{0, 1}));
}

TEST(FramePlan, StillsAtChosenTimesPickTheFirstFrameAtOrAfterEach)
{
    const FramePlan plan(10.0, 10, 100); // frames at 10.0, 10.1, ... 19.9 s
    // Out of order and repeated times give each frame once, in order; a time
    // on a frame picks that frame, one just after it the next.
    EXPECT_EQ(plan.framesAt({15.0, 10.0, 10.05, 19.9, 15.0}), (std::vector<int64_t>{0, 1, 50, 99}));
    EXPECT_EQ(plan.framesAt({10.0 + 512 / 34.8 / 100}), (std::vector<int64_t>{2}));
    EXPECT_THROW(plan.framesAt({9.5}), std::out_of_range);
    EXPECT_THROW(plan.framesAt({19.95}), std::out_of_range);
    const FramePlan open(0.0, 10, std::nullopt);
    EXPECT_EQ(open.framesAt({1000.0}), (std::vector<int64_t>{10000}));
}

TEST(Progress, LineShowsFramesRateAndTimeLeft)
{
    EXPECT_EQ(Progress::line(150, 600, 15.0, 10), "[##--------] 150/600 frames  15.0 fps  0:30 left");
    EXPECT_EQ(Progress::line(600, 600, 20.0, 4), "[####] 600/600 frames  20.0 fps  0:00 left");
    EXPECT_EQ(Progress::line(0, 600, 0.0, 4), "[----] 0/600 frames");
}

class Sinks : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("kovra-sink-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        frame.width = 4;
        frame.height = 2;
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
        auto sink = makeSink(options, "", 0.0, {});
        sink->write(0, frame);
        sink->write(1, frame);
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
        sink->write(0, frame);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Sinks, RefusesToMixIntoAFolderThatHasFiles)
{
    fs::create_directories(dir / "frames");
    std::ofstream(dir / "frames" / "keep.txt") << "x";
    CaptureOptions options;
    options.out = (dir / "frames").string();
    EXPECT_THROW(makeSink(options, "", 0.0, {}), CaptureError);
}

TEST_F(Sinks, VideoNeedsFfmpegAndAWritableFolder)
{
    CaptureOptions options;
    options.out = "/nonexistent-folder/show.mp4";
    EXPECT_THROW(makeSink(options, "song.mp3", 0.0, {}), CaptureError);

    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.c_str(), 1);
    options.out = (dir / "show.mp4").string();
    std::string error;
    try {
        makeSink(options, "song.mp3", 0.0, {});
    } catch (const CaptureError& e) {
        error = e.what();
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(error, "ffmpeg is not installed (apt-get install ffmpeg), so no video can be written");
}

TEST_F(Sinks, ContactSheetKeepsOnlyTheChosenFrames)
{
    CaptureOptions options;
    options.stills = 2;
    options.out = (dir / "sheet.png").string();
    auto sink = makeSink(options, "", 0.0, {0, 2});
    for (int64_t i = 0; i < 3; ++i)
        sink->write(i, frame);
    sink->finish();
    EXPECT_TRUE(fs::exists(dir / "sheet.png"));
    EXPECT_FALSE(fs::exists(dir / "sheet.png.partial.png"));
}

// A disk that fills up: every file this process writes stops at a few bytes
// (the write fails with EFBIG instead of the signal), for as long as it lives.
class FullDisk {
public:
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &before);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
    }

private:
    rlimit before{};
    void (*previous)(int) = nullptr;
};

TEST_F(Sinks, AFullDiskFailsTheCaptureNamingTheFileAndLeavesNothing)
{
    struct Case { const char* out; std::vector<int64_t> stills; const char* named; };
    for (const Case& c : {
             Case{"frames", {}, "frames.partial/frame_000000.png"},
             Case{"sheet.png", {0}, "sheet.png.partial.png"},
         }) {
        CaptureOptions options;
        options.out = (dir / c.out).string();
        options.stills = int(c.stills.size());
        std::string error;
        try {
            auto sink = makeSink(options, "", 0.0, c.stills);
            FullDisk full;
            sink->write(0, frame);
            sink->finish();
        } catch (const CaptureError& e) {
            error = e.what();
        }
        EXPECT_NE(error.find((dir / c.named).string()), std::string::npos) << c.out << ": " << error;
        EXPECT_NE(error.find("File too large"), std::string::npos) << c.out << ": " << error;
        EXPECT_TRUE(fs::is_empty(dir)) << c.out;
    }
}
