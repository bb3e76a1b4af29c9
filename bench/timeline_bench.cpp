// The timeline's costs: a track lookup including the music clock query (target
// under 100 ns for 1000 keys), loading a three-minute soundtrack, one spectrum.
// Needs sox and lame to make the soundtrack; set SDL_AUDIODRIVER=dummy where
// there is no sound card.
#include "timeline/music.h"
#include "timeline/track_file.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <unistd.h>

namespace {

constexpr double kBpm = 261.0;
constexpr double kRowsPerSecond = kBpm / 60.0 * 8.0;

// A scratch folder that is the working folder while the benchmarks run, with
// data/science for the track files and a three-minute soundtrack made once.
class Workspace {
public:
    static Workspace& instance()
    {
        static Workspace workspace;
        return workspace;
    }

    const std::string& soundtrack()
    {
        if (mp3.empty()) {
            const std::string wav = (root / "long.wav").string();
            const std::string out = (root / "long.mp3").string();
            // Plucked chords over a little noise: something for the encoder to work at.
            const std::string make = "sox -q -D -r 44100 -c 2 -n -r 44100 -c 2 -b 16 '" + wav
                + "' synth 180 pluck 220 pluck 277 pluck 330 whitenoise gain -18 && "
                  "lame --quiet -V 2 '" + wav + "' '" + out + "'";
            if (std::system(make.c_str()) != 0)
                throw std::runtime_error("cannot make the soundtrack (sox and lame needed)");
            mp3 = out;
        }
        return mp3;
    }

    // A track of count keys, one every 4 rows, all four types in turn.
    const char* track(int count)
    {
        names.push_back("bench_" + std::to_string(count));
        std::vector<Kovra::SyncKey> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back({i * 4, float(i % 17) * 0.25f, i % 4});
        const std::vector<uint8_t> bytes = Kovra::encodeTrackFile(keys);
        std::ofstream(root / ("data/science/sync_" + names.back() + ".track"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return names.back().c_str();
    }

private:
    Workspace()
        : root(std::filesystem::temp_directory_path() / ("kovra-bench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(root / "data/science");
        std::filesystem::current_path(root);
    }
    ~Workspace()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    std::string mp3;
    std::vector<std::string> names;
};

// Positions spread over the whole track, visited in a scrambled order so the
// lookups are not all the same path through the search.
std::array<double, 1024> positionsOver(double rows)
{
    std::array<double, 1024> seconds{};
    for (size_t i = 0; i < seconds.size(); ++i)
        seconds[i] = double((i * 389) % seconds.size()) / double(seconds.size()) * rows / kRowsPerSecond;
    return seconds;
}

void BM_TrackValue(benchmark::State& state)
{
    const int count = int(state.range(0));
    Kovra::Music& music = Kovra::Music::instance();
    music.startCallerClock(kBpm);
    const Kovra::SyncTrack track(Workspace::instance().track(count));
    const std::array<double, 1024> positions = positionsOver(count * 4.0);
    size_t i = 0;
    for (auto _ : state) {
        music.setPosition(positions[i++ & 1023]);
        benchmark::DoNotOptimize(track.value());
    }
}
BENCHMARK(BM_TrackValue)->Arg(10)->Arg(1000)->Arg(100000);

// The same lookup at one fixed row: the clock query and search alone.
void BM_TrackValueSameRow(benchmark::State& state)
{
    Kovra::Music& music = Kovra::Music::instance();
    music.startCallerClock(kBpm);
    music.setPosition(30.0);
    const Kovra::SyncTrack track(Workspace::instance().track(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(track.value());
}
BENCHMARK(BM_TrackValueSameRow)->Arg(1000);

// The live clock: the heard position read from the playing device.
void BM_LiveRow(benchmark::State& state)
{
    Kovra::Music& music = Kovra::Music::instance();
    try {
        music.load(Workspace::instance().soundtrack().c_str(), kBpm);
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    music.play();
    for (auto _ : state)
        benchmark::DoNotOptimize(music.row());
    music.startCallerClock(kBpm); // closes the device
}
BENCHMARK(BM_LiveRow);

void BM_LoadThreeMinuteSoundtrack(benchmark::State& state)
{
    const std::string& mp3 = Workspace::instance().soundtrack();
    for (auto _ : state)
        Kovra::Music::instance().loadOffline(mp3.c_str(), kBpm);
    state.counters["x_realtime"] = benchmark::Counter(180.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadThreeMinuteSoundtrack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GetFFT(benchmark::State& state)
{
    Kovra::Music& music = Kovra::Music::instance();
    music.loadOffline(Workspace::instance().soundtrack().c_str(), kBpm);
    const std::array<double, 1024> positions = positionsOver(170.0 * kRowsPerSecond);
    std::array<float, 512> spectrum{};
    size_t i = 0;
    for (auto _ : state) {
        music.setPosition(positions[i++ & 1023]);
        music.getFFT(spectrum.data());
        benchmark::DoNotOptimize(spectrum.data());
    }
}
BENCHMARK(BM_GetFFT)->Unit(benchmark::kMicrosecond);

} // namespace
