// How fast the soundtrack renders. The whole score has to stay well under a
// minute on one core; its first three phrases (44 s of music) are measured.
#include "tools/synth/render.h"

#include <benchmark/benchmark.h>

namespace {

Kovra::Synth::Score firstPhrases(int rows)
{
    using namespace Kovra::Synth;
    Score score = loadScore(std::string(KOVRA_SOURCE_DIR) + "/tools/synth/tumblecrew.score");
    score.length = rows;
    for (auto& ins : score.instruments)
        std::erase_if(ins.notes, [&](const Note& note) { return note.row >= rows; });
    std::erase_if(score.sections, [&](const Section& s) { return s.row >= rows; });
    std::erase_if(score.stutters, [&](const Stutter& s) { return s.row + s.length > rows; });
    std::erase_if(score.tapeStops, [&](const TapeStop& t) { return t.row + t.length > rows; });
    return score;
}

void renderThreePhrases(benchmark::State& state)
{
    const auto score = firstPhrases(1536);
    for (auto _ : state) {
        auto rendered = Kovra::Synth::render(score);
        benchmark::DoNotOptimize(rendered.mix.left.data());
    }
    state.counters["x realtime"] = benchmark::Counter(
        static_cast<double>(score.totalSamples()) / score.sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(renderThreePhrases)->Unit(benchmark::kSecond)->Iterations(2);

} // namespace
