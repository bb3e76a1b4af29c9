#include "tools/synth/render.h"
#include "tools/synth/voices.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kovra::Synth;

namespace {

Rendered renderText(const std::string& text) { return render(parseScore(text, "test.score")); }

float largestStep(const Stereo& mix)
{
    float largest = 0.0f;
    for (const auto* channel : {&mix.left, &mix.right})
        for (std::size_t n = 1; n < channel->size(); ++n)
            largest = std::max(largest, std::abs((*channel)[n] - (*channel)[n - 1]));
    return largest;
}

std::size_t firstSound(const Stereo& mix, float threshold = 1e-4f)
{
    for (std::size_t n = 0; n < mix.size(); ++n)
        if (std::abs(mix.left[n]) > threshold || std::abs(mix.right[n]) > threshold)
            return n;
    return mix.size();
}

// A little of everything: drums with noise, a detuned pad, sends, sidechain.
const char* kBusyScore = R"(
length 96
seed 9
master loudness=-14
instrument kick kick sidechain=1 cue=kick
instrument hat hat level=-10
instrument pad synth wave=saw voices=5 detune=0.2 spread=0.8 reverb=0.4 delay=0.3 duck=0.5 level=-12
instrument blip glitch level=-12
chord Dm D2 F3 A3 C4
harmony 0 96 Dm/96
pattern p 32
  kick /16 X X
  hat /4 .x.x.x.x
  pad /32 *
  blip /8 .x.x
end
play p 0 96
stutter 64 16 4
)";

} // namespace

TEST(Render, SameScoreGivesTheSameSamples)
{
    const Rendered a = renderText(kBusyScore);
    const Rendered b = renderText(kBusyScore);
    ASSERT_EQ(a.mix.size(), b.mix.size());
    EXPECT_EQ(a.mix.left, b.mix.left);
    EXPECT_EQ(a.mix.right, b.mix.right);

    // The seed is what the noise comes from: another seed, other samples.
    std::string reseeded = kBusyScore;
    reseeded.replace(reseeded.find("seed 9"), 6, "seed 8");
    EXPECT_NE(renderText(reseeded).mix.left, a.mix.left);
}

TEST(Render, LengthIsTheScoresRowsAtTheTempo)
{
    const Rendered r = renderText("length 348\nmaster loudness=off\n");
    EXPECT_EQ(r.mix.size(), 441000u); // 348 rows at 34.8 a second: ten seconds
    EXPECT_EQ(r.lastAudibleRow, -1);
}

class KickOnTheGrid : public testing::TestWithParam<int> {};

TEST_P(KickOnTheGrid, StartsAtItsRowsSample)
{
    const int row = GetParam();
    const Rendered r = renderText("length " + std::to_string(row + 40) +
                                  "\nmaster loudness=off\ninstrument kick kick\npattern p 1\n  kick /1 X\nend\nplay p " +
                                  std::to_string(row) + " " + std::to_string(row + 1) + "\n");
    const auto expected = static_cast<long long>(std::llround(row / 34.8 * 44100.0));
    EXPECT_NEAR(static_cast<double>(firstSound(r.mix)), static_cast<double>(expected), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Rows, KickOnTheGrid, testing::Values(0, 1, 37, 255, 512));

// Sine voices change by at most amplitude * 2 pi f / fs from one sample to the
// next; a note that started or stopped with a jump would step far more.
TEST(Render, NotesStartAndEndWithoutClicks)
{
    const Rendered r = renderText(R"(
length 128
master loudness=off ceiling=0
instrument poly synth wave=sine level=-12 attack=0 release=0.005 decay=0.05 sustain=0.5
instrument mono synth wave=sine level=-12 mono=1 attack=0 release=0.005
pattern p 64
  poly /2 A4 . A4 - - . A5 . E5 E5 E5 . . A4 - - A5 A5 . . A4 . A4 . E5 - . A4 A5 A4 . A4
  poly @3 /5 E5 . E5 - E5 . A4 . A4 - E5 .
  mono /2 A4 A5 E5 . A4@0.3 A4 A5@0.5 - E5 . . A4 A5 E5 A4 A5 A4 . A5@0.2 A5 E5 - A4 . A4 A5 . E5 A4 . A5 A4
end
play p 0 128
)");
    const double slope = 2.0 * 3.14159265 * 880.0 / 44100.0; // the steepest sine, A5
    const double amplitude = 3.0 * std::pow(10.0, -12.0 / 20.0); // at most three notes at once
    EXPECT_LE(largestStep(r.mix), amplitude * slope * 1.05);
    EXPECT_GT(largestStep(r.mix), 0.0f);
}

TEST(Render, GlitchEditsJoinWithoutClicks)
{
    const Rendered r = renderText(R"(
length 192
master loudness=off ceiling=0
instrument tone synth wave=sine level=-6 attack=0.01 release=0.05
pattern p 64
  tone /64 A4
end
play p 0 192
stutter 10 23 3
stutter 64 17 5
tapestop 150 30
)");
    const double slope = 2.0 * 3.14159265 * 440.0 / 44100.0 * std::pow(10.0, -6.0 / 20.0);
    // The edits fade at their seams over a few milliseconds; they may steepen the sine a little, never step.
    EXPECT_LE(largestStep(r.mix), slope * 2.0);
}

TEST(Render, StutterRepeatsTheSliceThatStartsIt)
{
    const Rendered r = renderText(R"(
length 128
master loudness=off ceiling=0
instrument tone synth wave=saw level=-10 attack=0.001
pattern p 8
  tone /2 A3 C4 E4 G4
end
play p 0 128
stutter 32 32 8
)");
    const Score score = parseScore("length 128", "x");
    const auto begin = static_cast<std::size_t>(score.sampleOfRow(32));
    const auto period = static_cast<std::size_t>(score.sampleOfRow(40)) - begin;
    const std::size_t inside = period / 2; // away from the faded seams
    // (near, not equal: the master's high-pass still remembers what came before each repeat)
    EXPECT_NEAR(r.mix.left[begin + 2 * period + inside], r.mix.left[begin + inside], 1e-4);
    EXPECT_NEAR(r.mix.right[begin + 3 * period + inside], r.mix.right[begin + inside], 1e-4);
    EXPECT_GT(std::abs(r.mix.left[begin + inside]), 0.01f);
}

TEST(Render, SoundEndsInSilenceAfterTheLastNote)
{
    const Rendered r = renderText(R"(
length 384
master loudness=off
instrument pad synth voices=3 detune=0.2 release=0.3 reverb=0.5 delay=0.4
instrument kick kick
pattern p 64
  pad /32 D3 .
  kick /16 X...
end
play p 0 64
)");
    EXPECT_GT(r.lastAudibleRow, 32);
    EXPECT_LT(r.lastAudibleRow, 384);
    EXPECT_EQ(r.mix.left.back(), r.mix.left.back()); // not NaN
    EXPECT_LT(std::abs(r.mix.left.back()), 1e-4f);
}

TEST(Render, SidechainDucksTheOthersOnTheKick)
{
    const std::string score = R"(
length 64
master loudness=off
instrument kick kick level=-90 sidechain=1
instrument tone synth wave=sine level=-6 duck=DEPTH
pattern p 64
  kick /16 X X X X
  tone /64 A2
end
play p 0 64
)";
    auto withDepth = [&](const char* depth) {
        std::string text = score;
        text.replace(text.find("DEPTH"), 5, depth);
        return renderText(text);
    };
    const Rendered steady = withDepth("0");
    const Rendered ducked = withDepth("0.8");
    auto energy = [](const Stereo& mix, std::size_t from, std::size_t count) {
        double sum = 0.0;
        for (std::size_t n = from; n < from + count; ++n)
            sum += double(mix.left[n]) * mix.left[n];
        return sum;
    };
    const Score rows = parseScore("length 64", "x");
    const auto hit = static_cast<std::size_t>(rows.sampleOfRow(32));
    const std::size_t window = 400; // 9 ms right after the kick
    EXPECT_LT(energy(ducked.mix, hit, window), 0.1 * energy(steady.mix, hit, window));
    const auto later = static_cast<std::size_t>(rows.sampleOfRow(46)); // just before the next kick it is back
    EXPECT_GT(energy(ducked.mix, later, window), 0.8 * energy(steady.mix, later, window));
}

// Every hit type begins from silence and fades to silence, whatever its noise does in between.
TEST(Render, HitsStartAndEndSilent)
{
    const Score score = parseScore(R"(
length 64
instrument a kick
instrument b snare
instrument c clap
instrument d hat
instrument e riser
instrument f impact
instrument g glitch
)", "test.score");
    for (const auto& ins : score.instruments) {
        const Note note{0, 16, 60.0, 1.0};
        const StereoBuffer sound = renderHit(ins, note, score, 1234);
        ASSERT_GT(sound.size(), 100u) << ins.name;
        for (const auto* channel : {&sound.left, &sound.right}) {
            EXPECT_LT(std::abs(channel->front()), 0.01f) << ins.name;
            EXPECT_LT(std::abs(channel->back()), 1e-3f) << ins.name;
        }
    }
}
