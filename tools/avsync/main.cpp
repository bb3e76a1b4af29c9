// kovra-avsync: how far the music clock is from the sound being heard. Plays
// a click track through Kovra::Music on the default output, records what the
// PulseAudio sink plays from its monitor, and compares, click by click, the
// clock's row at the moment the click was played with the click's own row.
// With --player, another program plays the clicks (kovra-avsync-player, for
// instance the Windows build's under Wine) and prints its clock readings.
#include "engine/core/exceptions.h"
#include "timeline/audio_output.h"
#include "timeline/music.h"
#include "tools/avsync/click_track.h"
#include "tools/avsync/monitor_recorder.h"
#include "tools/avsync/play_watch.h"
#include "tools/avsync/sync_measure.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace Kovra::avsync;

constexpr float kThreshold = 0.2f;
// Clicks are 16 rows (0.46 s) apart; a click that an underrun cut in two is
// one click.
constexpr int64_t kQuietFrames = 44100 / 5;
// The clock is read about once a millisecond; readings further apart than
// this mean the reader was kept waiting (a busy machine).
constexpr double kReadingGap = 4e6;
constexpr int kMinBuffer = 64;
constexpr int kMaxBuffer = 32768;

const char* const kUsage = "Usage: kovra-avsync [--buffer FRAMES] [--player COMMAND [ARGS...]]\n"
                           "Plays clicks through the music clock on the default output, records the\n"
                           "PulseAudio sink's monitor and prints, for each click, how far the clock's row\n"
                           "was from the click's row when the click was played (positive: picture early).\n"
                           "\n"
                           "  --buffer FRAMES  the output buffer, 64 to 32768 frames (default 1024)\n"
                           "  --player COMMAND the rest of the line: a program that plays the clicks and\n"
                           "                   prints its clock readings (kovra-avsync-player, e.g. under\n"
                           "                   Wine, whose clock is the host's CLOCK_MONOTONIC_RAW)\n"
                           "  --help           this text\n";

struct Options {
    int bufferFrames = Kovra::AudioOutput::kBufferFrames;
    bool help = false;
    std::vector<std::string> player; // empty: play here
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
        } else if (option == "--player") {
            options.player.assign(argv + i + 1, argv + argc);
            if (options.player.empty()) {
                message = "--player needs a command";
                return false;
            }
            break;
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

int64_t clockNanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Runs the player (no shell: its words are its arguments) and takes its
// readings, moved from the host's raw monotonic clock onto the steady clock.
bool readingsFromPlayer(const std::vector<std::string>& command, std::vector<ClockReading>& readings,
                        std::string& output, std::string& message)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        message = "cannot make a pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        message = "cannot start " + command.front() + ": " + std::strerror(spawned);
        return false;
    }
    std::FILE* from = ::fdopen(fds[0], "r");
    const int64_t rawToSteady = clockNanoseconds(CLOCK_MONOTONIC) - clockNanoseconds(CLOCK_MONOTONIC_RAW);
    char line[256];
    bool ended = false;
    while (std::fgets(line, sizeof line, from) != nullptr) {
        long long at = 0;
        double row = 0.0;
        char name[128] = "";
        if (std::sscanf(line, "avsync reading %lld %lf", &at, &row) == 2)
            readings.push_back({int64_t(at) + rawToSteady, row});
        else if (std::sscanf(line, "avsync output %127s", name) == 1)
            output = name;
        else if (std::strncmp(line, "avsync end", 10) == 0)
            ended = true;
    }
    std::fclose(from);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        message = "the player failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                  ")";
        return false;
    }
    return true;
}

int measure(int bufferFrames, const std::vector<std::string>& player)
{
    MonitorRecorder recorder;
    std::string reason;
    if (!recorder.start(reason))
        return fail("cannot record the sink's monitor (is a PulseAudio server running?): " + reason);
    if (!recorder.waitUntilRecorded(0.5, 10.0))
        return fail("the sink's monitor sends no sound");

    const std::vector<int64_t> clickFrames = makeClickTrack(clickRowsPerSecond(), kRowsApart, kSeconds).clickFrames;
    std::vector<ClockReading> readings;
    std::string output;
    if (player.empty()) {
        Kovra::Music& music = Kovra::Music::instance();
        try {
            readings = playClicksAndWatch(music, bufferFrames);
        } catch (const Kovra::Kexception& failure) {
            return fail(std::string("cannot open the output: ") + failure.what());
        }
        output = music.outputName();
    } else if (std::string message; !readingsFromPlayer(player, readings, output, message)) {
        return fail(message);
    }
    // The last click reaches the recording after the clock passed it (later
    // still if the recorder was kept waiting).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    recorder.stop();

    const std::vector<int64_t> heard = findClicks(recorder.samples(), kThreshold, kQuietFrames);
    if (heard.size() != clickFrames.size())
        return fail("heard " + std::to_string(heard.size()) + " clicks of " + std::to_string(clickFrames.size())
                    + " (does the output play to the default sink?)");
    const double rowsPerSecond = clickRowsPerSecond();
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
    std::printf("%s\n", summary(offsets, rowsPerSecond, output).c_str());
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
    return measure(options.bufferFrames, options.player);
}
