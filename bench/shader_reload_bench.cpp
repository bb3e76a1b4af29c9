// Live authoring's costs: the watch asked once a frame with nothing saved
// (what every live frame pays), and a saved shader file's rebuild with the
// frame after it (the one slow frame an author sees), with the repository's
// shaders at 320 x 180 on the driver at hand.
#include "app/show_session.h"
#include "app/frame_at.h"
#include "engine/shader_watch.h"

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

Drovik::Tumblecrew* show = nullptr;

void IdleWatch(benchmark::State& state)
{
    Kovra::ShaderWatch watch;
    for (auto _ : state)
        benchmark::DoNotOptimize(watch.savedFiles());
}
BENCHMARK(IdleWatch);

// The driver may compile a program's machine code only when it first draws,
// so each rebuild is timed with the frame after it; Frame alone is the base.
void drawFinished()
{
    Kovra::drawFrameAt(*show, 30.0, 1.0 / 60.0);
    glFinish();
}

void Frame(benchmark::State& state)
{
    for (auto _ : state)
        drawFinished();
}
BENCHMARK(Frame)->Unit(benchmark::kMillisecond);

// One saved file: the programs that read it are built again and swapped in.
void Rebuild(benchmark::State& state, const char* file)
{
    const std::vector<std::string> saved = {file};
    for (auto _ : state) {
        show->reloadShaders(saved);
        drawFinished();
    }
}
BENCHMARK_CAPTURE(Rebuild, model_fs, "./data/shaders/model.fs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rebuild, fxaa_fs, "./data/shaders/fxaa.fs")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Rebuild, trivial_vs_six_passes, "./data/shaders/trivial.vs")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::filesystem::current_path(KOVRA_SOURCE_DIR);
    // The rebuilds log what they compile; the figures go to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::perror("stdout");
    {
        Kovra::ShowSession session({320, 180, "Kovra bench", Kovra::Screen::Hidden, Kovra::MusicClock::Silent});
        show = &session.show();
        benchmark::ConsoleReporter reporter;
        reporter.SetOutputStream(&std::cerr);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    return 0;
}
