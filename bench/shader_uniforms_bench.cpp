// Cost of a uniform set once its name is cached: one map lookup and one GL
// call, and no heap allocation (names longer than any small-string buffer). Needs a display (run under xvfb-run).
#include "app/window.h"
#include "engine/buffer.h"
#include "engine/shader.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

namespace {

std::atomic<long> allocations{0};

const std::string kVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

const std::string kFragment = R"(#version 330 core
uniform float overallGainOfThePass;
uniform vec3 tintOfTheWholeScene;
out vec4 colour;
void main() { colour = vec4(tintOfTheWholeScene * overallGainOfThePass, 1.0); }
)";

void setFloatCached(benchmark::State& state)
{
    Kovra::Shader shader(kFragment, kVertex, Kovra::ShaderSource::FromString);
    shader.use();
    shader.setFloat("overallGainOfThePass", 0.0f); // the one lookup that fills the cache
    float value = 0.0f;
    const long before = allocations.load();
    for (auto _ : state) {
        shader.setFloat("overallGainOfThePass", value);
        shader.setVec3("tintOfTheWholeScene", value, value, value);
        value += 1.0f;
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(setFloatCached);

} // namespace

// Counts every allocation; the library's operator delete (free) releases them.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Kovra::Window& window = Kovra::Window::instance();
    try {
        window.openHidden(64, 64, "Kovra bench");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s (this benchmark needs a display: run it under xvfb-run)\n", e.what());
        return 2;
    } catch (const char* text) {
        std::fprintf(stderr, "%s\n", text);
        return 2;
    }
    window.initGlew();
    Kovra::VertexArray::instance().bind();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
