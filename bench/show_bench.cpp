// The show's cost at one window size (fixed at build time): GPU milliseconds
// per step of a frame from GL timer queries (made once, before the first
// frame), the CPU time the frame takes to submit, and the wall time of the
// whole frame finished. Frames are taken at positions spread over the show,
// through the music's caller-set clock, with the repository's data.
#include "app/frame_at.h"
#include "app/show_session.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

constexpr std::size_t kSteps = static_cast<std::size_t>(Drovik::FrameStep::Count);
constexpr std::array<const char*, kSteps> kStepNames = {"spectrum", "model", "ssao", "blur",
                                                        "shading", "feedback", "overlay", "final"};

// Times each step with a GL_TIME_ELAPSED query of its own.
class StepTimer final : public Drovik::FrameProbe {
public:
    StepTimer() { glGenQueries(static_cast<GLsizei>(kSteps), queries.data()); }
    ~StepTimer() { glDeleteQueries(static_cast<GLsizei>(kSteps), queries.data()); }

    void stepBegins(Drovik::FrameStep step) override
    {
        if (running)
            glEndQuery(GL_TIME_ELAPSED);
        glBeginQuery(GL_TIME_ELAPSED, queries[static_cast<std::size_t>(step)]);
        running = true;
    }
    void frameEnds() override
    {
        if (running)
            glEndQuery(GL_TIME_ELAPSED);
        running = false;
    }
    // Waits for the results and adds them up, in nanoseconds.
    void collect()
    {
        for (std::size_t i = 0; i < kSteps; ++i) {
            GLuint64 elapsed = 0;
            glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &elapsed);
            total[i] += static_cast<double>(elapsed);
        }
        ++frames;
    }
    double averageMs(std::size_t step) const { return frames == 0 ? 0.0 : total[step] / frames / 1e6; }

private:
    std::array<GLuint, kSteps> queries{};
    std::array<double, kSteps> total{};
    long frames = 0;
    bool running = false;
};

Drovik::Tumblecrew* show = nullptr;
StepTimer* timer = nullptr;
double showLength = 60.0;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void ShowFrame(benchmark::State& state)
{
    double position = 5.0, submitCpu = 0.0;
    long frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        Kovra::drawFrameAt(*show, position, 1.0 / 60.0);
        submitCpu += cpuSeconds() - cpuStart;
        glFinish();
        timer->collect();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        position += 7.31;
        if (position > showLength)
            position -= showLength;
        ++frames;
    }
    state.counters["submit_cpu_ms"] = frames == 0 ? 0.0 : submitCpu / frames * 1e3;
    for (std::size_t i = 0; i < kSteps; ++i)
        state.counters[std::string(kStepNames[i]) + "_gpu_ms"] = timer->averageMs(i);
}
BENCHMARK(ShowFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::filesystem::current_path(KOVRA_SOURCE_DIR);
    {
        Kovra::ShowSession session({KOVRA_BENCH_WIDTH, KOVRA_BENCH_HEIGHT, "Kovra bench", Kovra::Screen::Hidden,
                                    Kovra::MusicClock::Offline});
        showLength = Kovra::Music::instance().lengthSeconds();
        std::printf("Tumblecrew at %d x %d\n", KOVRA_BENCH_WIDTH, KOVRA_BENCH_HEIGHT);
        Drovik::Tumblecrew& tumblecrew = session.show();
        StepTimer steps;
        tumblecrew.setFrameProbe(&steps);
        Kovra::drawFrameAt(tumblecrew, 1.0, 1.0 / 60.0); // the first frame warms every cache
        glFinish();
        steps.collect();
        StepTimer measured;
        tumblecrew.setFrameProbe(&measured);
        show = &tumblecrew;
        timer = &measured;
        benchmark::RunSpecifiedBenchmarks();
        tumblecrew.setFrameProbe(nullptr);
    }
    benchmark::Shutdown();
    return 0;
}
