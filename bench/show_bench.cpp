// The show's cost at one window size (fixed at build time), with its yardsticks.
//
// Sections: step probes · copy yardsticks · the frame benchmark · where the time goes
//
// ShowFrame: whole frames at positions spread over the show, through the
// music's caller-set clock: the wall time of the frame finished, the main
// thread's CPU time to submit it (on a software renderer the main thread also
// shades every vertex), and GL timer queries per step.
//
// Then a table of where a frame's time goes: each step run to completion
// before the next one starts (glFinish between them), so its wall time, the
// CPU time of every thread and the work counts (vertex and fragment shader
// runs) belong to it alone. Each full-screen pass stands beside a plain copy
// pass into a target of its own size and format, measured the same way in the
// same run: on a shared machine only such ratios mean anything.
#include "app/frame_at.h"
#include "app/show_session.h"
#include "engine/buffer.h"
#include "engine/fbo.h"
#include "show/show.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kSteps = Drovik::kStepCount;

double secondsOf(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- step probes ---------------------------------------------------------------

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

// What one step (or one yardstick) costs when nothing else runs beside it.
struct Cost {
    double wallMs = 0.0;
    double cpuMs = 0.0;  // every thread of the process: the renderer's workers too
    double mainMs = 0.0; // the calling thread alone
    double gpuMs = 0.0;  // GL timer query
    double vertexRuns = 0.0;
    double fragmentRuns = 0.0;
    double written = 0.0; // fragments that passed the depth test (and no discard)
    long samples = 0;

    void add(const Cost& other)
    {
        wallMs += other.wallMs;
        cpuMs += other.cpuMs;
        mainMs += other.mainMs;
        gpuMs += other.gpuMs;
        vertexRuns += other.vertexRuns;
        fragmentRuns += other.fragmentRuns;
        written += other.written;
        ++samples;
    }
    Cost average() const
    {
        const double n = samples == 0 ? 1.0 : static_cast<double>(samples);
        return {wallMs / n,       cpuMs / n,        mainMs / n,  gpuMs / n,
                vertexRuns / n,   fragmentRuns / n, written / n, samples};
    }
};

// Measures a span of GL work run to completion: finish what came before,
// then time and count the work up to the next finish.
// Queries of one kind cannot nest, so a meter around several metered steps
// takes times only.
class SerialMeter {
public:
    explicit SerialMeter(bool withCounts = true)
        : counting(withCounts)
    {
        glGenQueries(static_cast<GLsizei>(queries.size()), queries.data());
    }
    ~SerialMeter() { glDeleteQueries(static_cast<GLsizei>(queries.size()), queries.data()); }

    void begin()
    {
        glFinish();
        if (counting) {
            glBeginQuery(GL_TIME_ELAPSED, queries[0]);
            glBeginQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB, queries[1]);
            glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, queries[2]);
            glBeginQuery(GL_SAMPLES_PASSED, queries[3]);
        }
        wall = wallSeconds();
        cpu = secondsOf(CLOCK_PROCESS_CPUTIME_ID);
        main = secondsOf(CLOCK_THREAD_CPUTIME_ID);
    }
    Cost end()
    {
        if (counting) {
            glEndQuery(GL_TIME_ELAPSED);
            glEndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
            glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
            glEndQuery(GL_SAMPLES_PASSED);
        }
        glFinish();
        Cost cost;
        cost.wallMs = (wallSeconds() - wall) * 1e3;
        cost.cpuMs = (secondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1e3;
        cost.mainMs = (secondsOf(CLOCK_THREAD_CPUTIME_ID) - main) * 1e3;
        if (!counting)
            return cost;
        std::array<GLuint64, 4> results{};
        for (std::size_t i = 0; i < queries.size(); ++i)
            glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &results[i]);
        cost.gpuMs = static_cast<double>(results[0]) / 1e6;
        cost.vertexRuns = static_cast<double>(results[1]);
        cost.fragmentRuns = static_cast<double>(results[2]);
        cost.written = static_cast<double>(results[3]);
        return cost;
    }

private:
    bool counting;
    std::array<GLuint, 4> queries{};
    double wall = 0.0, cpu = 0.0, main = 0.0;
};

// Runs each step of a frame to completion on its own.
class SerialSteps final : public Drovik::FrameProbe {
public:
    void stepBegins(Drovik::FrameStep step) override
    {
        finishStep();
        current = static_cast<int>(step);
        meter.begin();
    }
    void frameEnds() override { finishStep(); }

    std::array<Cost, kSteps> averages() const
    {
        std::array<Cost, kSteps> result;
        for (std::size_t i = 0; i < kSteps; ++i)
            result[i] = costs[i].average();
        return result;
    }

private:
    void finishStep()
    {
        if (current >= 0)
            costs[static_cast<std::size_t>(current)].add(meter.end());
        current = -1;
    }

    SerialMeter meter;
    std::array<Cost, kSteps> costs{};
    int current = -1;
};

// ---- copy yardsticks -------------------------------------------------------------

// A plain copy pass: from a half-float texture into a target of the given size,
// an off-screen half-float one like the show's, or the window itself.
class CopyPass {
public:
    CopyPass(int32_t width, int32_t height, bool intoWindow)
        : source(Kovra::Fbo::create(1, width, height, false, false))
        , target(intoWindow ? nullptr : Kovra::Fbo::create(1, width, height, false, false))
        , pass("./bench/copy.fs")
    {
    }

    Cost measure(int runs)
    {
        draw(); // the first draw compiles the shader for this target
        SerialMeter meter;
        Cost total;
        for (int i = 0; i < runs; ++i) {
            meter.begin();
            draw();
            total.add(meter.end());
        }
        return total.average();
    }

private:
    void draw()
    {
        if (target)
            target->bind();
        glDisable(GL_DEPTH_TEST);
        Kovra::Texture& input = *source->colourTexture(0);
        input.setUnit(0);
        input.bind();
        pass.use();
        pass.setInt("inputtex", 0);
        pass.draw();
        input.unbind(); // the next bind of this texture is a real one
        if (target)
            target->unbind();
    }

    std::unique_ptr<Kovra::Fbo> source;
    std::unique_ptr<Kovra::Fbo> target;
    Kovra::ScreenQuad pass;
};

// ---- the frame benchmark -----------------------------------------------------------

Drovik::Tumblecrew* show = nullptr;
StepTimer* timer = nullptr;
double showLength = 60.0;
double frameWallMs = 0.0;
double frameMainMs = 0.0;
long framesMeasured = 0;

void ShowFrame(benchmark::State& state)
{
    double position = 5.0, submitCpu = 0.0, wall = 0.0;
    long frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = secondsOf(CLOCK_THREAD_CPUTIME_ID);
        Kovra::drawFrameAt(*show, position, 1.0 / 60.0);
        submitCpu += secondsOf(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        glFinish();
        timer->collect();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        position += 7.31;
        if (position > showLength)
            position -= showLength;
        ++frames;
    }
    framesMeasured = frames;
    frameWallMs = frames == 0 ? 0.0 : wall / frames * 1e3;
    frameMainMs = frames == 0 ? 0.0 : submitCpu / frames * 1e3;
    state.counters["submit_cpu_ms"] = frameMainMs;
    for (std::size_t i = 0; i < kSteps; ++i)
        state.counters[std::string(Drovik::frameSteps()[i].name) + "_gpu_ms"] = timer->averageMs(i);
}
BENCHMARK(ShowFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// ---- where the time goes -------------------------------------------------------------

// The main thread's CPU time per frame at 160 x 90 before the work on speed:
// this benchmark on the shared 2-core build machine, median of five runs at
// commit 56d6b86. A frame that small leaves only the per-frame floor (vertex
// shading, set-up and state on the calling thread), which had to halve.
constexpr double kMainThreadBeforeMs = 17.6;

// Per pixel of the frame (the window's size, whatever the step's target).
double perPixel(double count, int32_t width, int32_t height)
{
    return count / (static_cast<double>(width) * static_cast<double>(height));
}

void printRow(const char* name, const Cost& c, int32_t width, int32_t height)
{
    std::printf("  %-10s %8.2f %8.2f %8.2f %8.2f %10.0f %10.0f %7.2f %7.2f", name, c.wallMs, c.cpuMs, c.mainMs,
                c.gpuMs, c.vertexRuns, c.fragmentRuns, perPixel(c.fragmentRuns, width, height),
                perPixel(c.written, width, height));
}

void printRatio(const char* yardstick, const Cost& step, const Cost& copy)
{
    const double cpuRatio = copy.cpuMs > 0.0 ? step.cpuMs / copy.cpuMs : 0.0;
    const double gpuRatio = copy.gpuMs > 0.0 ? step.gpuMs / copy.gpuMs : 0.0;
    std::printf("   %-14s %6.2fx %6.2fx\n", yardstick, cpuRatio, gpuRatio);
}

// The model pass's fragment shader runs per pixel of the frame before the
// work on overdraw (this table at commit 27165b7): the background sphere shaded
// every pixel with the model's whole material and the model's own layers
// came on top. Drawing the background last left 5.3 and 3.7 (commit 44b121b):
// every 4 x 4 block a small triangle touches still ran the whole material.
double modelRunsBefore(int32_t width)
{
    return width == 1280 ? 3.7 : (width == 640 ? 5.3 : 0.0);
}

void printWhereTheTimeGoes(Drovik::Tumblecrew& tumblecrew, int32_t width, int32_t height)
{
    constexpr int kFrames = 12;
    auto positionOf = [](int i) { return 4.0 + (showLength - 8.0) * i / (kFrames - 1); };
    for (int i = 0; i < kFrames; ++i) // every state the frames need is compiled before they are measured
        Kovra::drawFrameAt(tumblecrew, positionOf(i), 1.0 / 30.0);
    SerialSteps steps;
    tumblecrew.setFrameProbe(&steps);
    SerialMeter frameMeter(false);
    Cost frame;
    for (int i = 0; i < kFrames; ++i) {
        const double position = positionOf(i);
        frameMeter.begin();
        Kovra::drawFrameAt(tumblecrew, position, 1.0 / 30.0);
        frame.add(frameMeter.end());
    }
    tumblecrew.setFrameProbe(nullptr);

    CopyPass copyFull(width, height, false);
    CopyPass copyQuarter(width / 4, height / 4, false);
    CopyPass copyWindow(width, height, true);
    const Cost full = copyFull.measure(kFrames);
    const Cost quarter = copyQuarter.measure(kFrames);
    const Cost window = copyWindow.measure(kFrames);

    std::printf("\nWhere a frame's time goes at %d x %d: %d frames spread over the show, each step run to "
                "completion alone.\n",
                width, height, kFrames);
    std::printf("  cpu: every thread of the process; main: the calling thread (vertex shading, set-up, "
                "binning);\n  vs, fs: shader runs; fs/px: fragment shader runs per pixel of the frame (llvmpipe "
                "counts 16 for every\n  4 x 4 block a primitive touches, before the depth test); wr/px: fragments "
                "that passed the depth test and\n  were written, per pixel. Each full-screen pass beside a copy "
                "pass of its size and target (cpu and gpu ratios).\n");
    std::printf("  %-10s %8s %8s %8s %8s %10s %10s %7s %7s   %-14s %7s %7s\n", "step", "wall ms", "cpu ms", "main ms",
                "gpu ms", "vs", "fs", "fs/px", "wr/px", "yardstick", "cpu", "gpu");
    const std::array<Cost, kSteps> costs = steps.averages();
    for (std::size_t i = 0; i < kSteps; ++i) {
        printRow(Drovik::frameSteps()[i].name, costs[i], width, height);
        const auto step = static_cast<Drovik::FrameStep>(i);
        if (step == Drovik::FrameStep::Ssao || step == Drovik::FrameStep::Blur)
            printRatio("copy 1/4 size", costs[i], quarter);
        else if (step == Drovik::FrameStep::Final)
            printRatio("copy to window", costs[i], window);
        else if (step == Drovik::FrameStep::Model || step == Drovik::FrameStep::Background ||
                 step == Drovik::FrameStep::Particles) // geometry: shown for scale, not full-screen passes
            printRatio("copy full size", costs[i], full);
        else if (step == Drovik::FrameStep::Spectrum)
            std::printf("\n");
        else
            printRatio("copy full size", costs[i], full);
    }
    Cost frameTotal = frame.average();
    for (const Cost& step : costs) {
        frameTotal.gpuMs += step.gpuMs;
        frameTotal.vertexRuns += step.vertexRuns;
        frameTotal.fragmentRuns += step.fragmentRuns;
        frameTotal.written += step.written;
    }
    printRow("frame", frameTotal, width, height);
    std::printf("\n");
    printRow("copy full", full, width, height);
    std::printf("\n");
    printRow("copy 1/4", quarter, width, height);
    std::printf("\n");
    printRow("copy window", window, width, height);
    std::printf("\n");
    if (framesMeasured == 0)
        return; // the frame benchmark was filtered out: the table alone
    std::printf("Frame (pipelined, as the show runs): %.1f ms wall, %.2f ms CPU on the main thread.\n", frameWallMs,
                frameMainMs);
    const double before = modelRunsBefore(width);
    if (before > 0.0) {
        // The geometry programs only leave each pixel's surface for the
        // material pass (a depth pre-pass's part, shading nothing): their runs
        // are told apart from the shading programs' and not counted.
        auto of = [&costs](Drovik::FrameStep step) { return costs[static_cast<std::size_t>(step)]; };
        const Cost model = of(Drovik::FrameStep::Model), background = of(Drovik::FrameStep::Background),
                   material = of(Drovik::FrameStep::Material), particles = of(Drovik::FrameStep::Particles);
        const double runs = perPixel(material.fragmentRuns + particles.fragmentRuns, width, height);
        std::printf("goal 4: model pass at %dx%d: %.2f shading program runs per pixel of the frame by the GL's "
                    "count (material, the background's included, %.2f; particles %.2f) over %d frames; before %.1f "
                    "(goal <= 1.5): %s\n",
                    width, height, runs, perPixel(material.fragmentRuns, width, height),
                    perPixel(particles.fragmentRuns, width, height), kFrames, before, runs <= 1.5 ? "ok" : "over");
        const double geometry = perPixel(model.fragmentRuns + background.fragmentRuns, width, height);
        const double written = perPixel(model.written + background.written, width, height);
        const double passCpu = model.cpuMs + background.cpuMs + material.cpuMs + particles.cpuMs;
        std::printf("goal 4: model pass at %dx%d, not counted: geometry programs %.2f runs per pixel (model %.2f, "
                    "background %.2f), %.2f written; the whole pass %.1f ms CPU over every thread, %.1fx a "
                    "full-size copy\n",
                    width, height, geometry, perPixel(model.fragmentRuns, width, height),
                    perPixel(background.fragmentRuns, width, height), written, passCpu,
                    full.cpuMs > 0.0 ? passCpu / full.cpuMs : 0.0);
    }
    if (width == 1280 && height == 720)
        std::printf("goal 2: 1280x720 frame %.1f ms CPU over every thread, %.1f ms wall alone (%.1f ms wall "
                    "pipelined) (goal < 100 ms CPU): %s\n",
                    frameTotal.cpuMs, frameTotal.wallMs, frameWallMs, frameTotal.cpuMs < 100.0 ? "ok" : "over");
    if (width == 160 && height == 90)
        std::printf("goal 2: main-thread CPU per frame at 160x90 %.2f ms, before the speed work %.2f ms (goal <= "
                    "%.2f ms): %s\n",
                    frameMainMs, kMainThreadBeforeMs, kMainThreadBeforeMs / 2.0,
                    frameMainMs <= kMainThreadBeforeMs / 2.0 ? "ok" : "over");
}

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
        printWhereTheTimeGoes(tumblecrew, KOVRA_BENCH_WIDTH, KOVRA_BENCH_HEIGHT);
    }
    benchmark::Shutdown();
    return 0;
}
