// kovra-avsync: how far the music clock is from the sound being heard. Plays
// a click track through Kovra::Music on the default output, records what the
// PulseAudio sink plays from its monitor, and compares, click by click, the
// clock's row at the moment the click was played with the click's own row.
#include "engine/exceptions.h"
#include "timeline/audio_output.h"
#include "timeline/music.h"
#include "tools/avsync/click_track.h"
#include "tools/avsync/monitor_recorder.h"
#include "tools/avsync/sync_measure.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace Kovra::avsync;
using Kovra::HeardClock;

constexpr double kBpm = 261.0; // the show's tempo
constexpr int kRowsApart = 16; // a kick every second beat
constexpr double kSeconds = 14.0;
constexpr float kThreshold = 0.2f;
// Clicks are 16 rows (0.46 s) apart; a click that an underrun cut in two is
// one click.
constexpr int64_t kQuietFrames = 44100 / 5;
// The clock is read about once a millisecond; readings further apart than
// this mean the reader was kept waiting (a busy machine).
constexpr double kReadingGap = 4e6;
constexpr int64_t kReadingSpread = 100'000;
constexpr int kMinBuffer = 64;
constexpr int kMaxBuffer = 32768;

const char* const kUsage = "Usage: kovra-avsync [--buffer FRAMES]\n"
                           "Plays clicks through the music clock on the default output, records the\n"
                           "PulseAudio sink's monitor and prints, for each click, how far the clock's row\n"
                           "was from the click's row when the click was played (positive: picture early).\n"
                           "\n"
                           "  --buffer FRAMES  the output buffer, 64 to 32768 frames (default 1024)\n"
                           "  --help           this text\n";

struct Options {
    int bufferFrames = Kovra::AudioOutput::kBufferFrames;
    bool help = false;
};

// False with a message for a command line it cannot use.
bool parse(int argc, char** argv, Options& options, std::string& message)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--buffer") {
            if (i + 1 >= argc) {
                message = "--buffer needs a number of frames";
                return false;
            }
            const char* text = argv[++i];
            const char* end = text + std::strlen(text);
            const auto [stop, error] = std::from_chars(text, end, options.bufferFrames);
            if (error != std::errc() || stop != end || *text == '\0' || options.bufferFrames < kMinBuffer
                || options.bufferFrames > kMaxBuffer) {
                message = "--buffer wants a whole number of frames from 64 to 32768, not '" + std::string(text) + "'";
                return false;
            }
        } else {
            message = "unknown argument '" + option + "' (see --help)";
            return false;
        }
    }
    return true;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "kovra-avsync: %s\n", message.c_str());
    return 1;
}

// Plays the clicks and reads the clock about once a millisecond until the
// sound has played out (or a deadline passes, should the output stall).
std::vector<ClockReading> playAndWatch(Kovra::Music& music)
{
    const double endRow = music.lengthSeconds() * music.rowsPerSecond();
    const int64_t deadline = HeardClock::steadyNanoseconds() + int64_t((music.lengthSeconds() + 10.0) * 1e9);
    std::vector<ClockReading> readings;
    music.play();
    for (;;) {
        const int64_t before = HeardClock::steadyNanoseconds();
        const double row = music.row();
        const int64_t after = HeardClock::steadyNanoseconds();
        // A reading the thread was interrupted in has no one moment.
        if (after - before < kReadingSpread)
            readings.push_back({before + (after - before) / 2, row});
        if (row >= endRow || after > deadline)
            return readings;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int measure(int bufferFrames)
{
    MonitorRecorder recorder;
    std::string reason;
    if (!recorder.start(reason))
        return fail("cannot record the sink's monitor (is a PulseAudio server running?): " + reason);
    if (!recorder.waitUntilRecorded(0.5, 10.0))
        return fail("the sink's monitor sends no sound");

    Kovra::Music& music = Kovra::Music::instance();
    ClickTrack track = makeClickTrack(kBpm / 60.0 * 8.0, kRowsApart, kSeconds);
    const std::vector<int64_t> clickFrames = track.clickFrames;
    try {
        music.loadSound(std::move(track.sound), kBpm, bufferFrames);
    } catch (const Kovra::Kexception& failure) {
        return fail(std::string("cannot open the output: ") + failure.what());
    }
    // As in the show, the output runs a while (the show loads) before playing.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::vector<ClockReading> readings = playAndWatch(music);
    // The last click reaches the recording after the clock passed it (later
    // still if the recorder was kept waiting).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    recorder.stop();

    const std::vector<int64_t> heard = findClicks(recorder.samples(), kThreshold, kQuietFrames);
    if (heard.size() != clickFrames.size())
        return fail("heard " + std::to_string(heard.size()) + " clicks of " + std::to_string(clickFrames.size())
                    + " (does the output play to the default sink?)");
    const double rowsPerSecond = music.rowsPerSecond();
    std::vector<ClickOffset> offsets;
    for (size_t i = 0; i < heard.size(); ++i) {
        const double row = rowOfFrame(clickFrames[i], rowsPerSecond);
        const std::optional<double> playedAt = recorder.playedAt(double(heard[i]));
        const std::optional<double> clockRow = playedAt ? rowAt(readings, *playedAt, kReadingGap) : std::nullopt;
        if (!clockRow) {
            std::printf("click %2zu row %4.0f: not measured (%s)\n", i + 1, row,
                        playedAt ? "the clock was not read then" : "no timing from the server then");
            continue;
        }
        offsets.push_back({row, *clockRow});
        std::printf("click %2zu row %4.0f: clock row %9.3f, offset %+6.1f ms\n", i + 1, row, *clockRow,
                    offsets.back().milliseconds(rowsPerSecond));
    }
    if (offsets.size() * 2 < heard.size())
        return fail("measured only " + std::to_string(offsets.size()) + " clicks of " + std::to_string(heard.size()));
    std::printf("%s\n", summary(offsets, rowsPerSecond, music.outputName()).c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    std::string message;
    if (!parse(argc, argv, options, message)) {
        std::fprintf(stderr, "kovra-avsync: %s\n", message.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return measure(options.bufferFrames);
}
