/*
 * Checks the cue sheet of a rendered score and the bytes of a 16-bit WAV file. The first test
 * takes a score through parsing, rendering and cueSheet(), then compares the events line by line.
 * The second encodes three stereo frames and decodes the samples from the result.
 */
#include "tools/synth/cues.h"
#include "tools/synth/wav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace Kovra::Synth;

namespace {

// Drops blank lines and # comments, so the expected list holds events alone and the sheet's
// heading can change freely.
std::vector<std::string> cueLines(const std::string& sheet)
{
    std::vector<std::string> lines;
    std::istringstream in(sheet);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

} // namespace

TEST(CueSheet, ListsSectionsChordsHitsRisersAndTheEnd)
{
    const Score score = parseScore(R"(
length 256
instrument kick kick cue=kick
instrument hat hat                     # not cued
instrument rise riser cue=riser
instrument boom impact cue=impact
instrument bass synth cue=bass
chord Dm D2 F3 A3
chord Bb Bb1 F3 Bb3
harmony 0 256 Dm/64 Bb/64
pattern beat 32
  kick /16 X o
  hat /4 xxxxxxxx
end
pattern up 64
  rise /64 X
end
pattern hit 32
  boom /32 X
  bass /32 r@0.5
end
section 0 intro
section 128 drop drop
play beat 128 192
play up 64 128
play hit 128 160
stutter 180 8 2
)", "cue.score");
    const Rendered rendered = render(score);
    // The 32-row beat repeats from 128 to 192, which puts kicks at 128, 144, 160 and 176. The
    // 32-row chord cycle would be too short here: Dm/64 Bb/64 spans 128 rows, so Dm returns at 128
    // and Bb at 192. The hat has no cue= and must not appear.
    EXPECT_THAT(cueLines(cueSheet(score, rendered)),
                testing::ElementsAre("    0 section        intro", //
                                     "    0 chord          Dm",    //
                                     "   64 chord          Bb",    //
                                     "   64 riser-start    64 rows", //
                                     "  128 section        drop",  //
                                     "  128 drop           drop",  //
                                     "  128 chord          Dm",    //
                                     "  128 kick           1.00",  //
                                     "  128 riser-end",            //
                                     "  128 impact         1.00",  //
                                     "  128 bass           D2 0.50", //
                                     "  144 kick           0.50",  //
                                     "  160 kick           1.00",  //
                                     "  176 kick           0.50",  //
                                     "  180 stutter-start  2 rows", //
                                     "  188 stutter-end",          //
                                     "  192 chord          Bb",    //
                                     "  " + std::to_string(rendered.lastAudibleRow) + " last-audible", //
                                     "  256 end"));
    // The last pattern ends at row 192, so the sound must ring on past it and die away before the
    // score ends.
    EXPECT_GT(rendered.lastAudibleRow, 192);
    EXPECT_LT(rendered.lastAudibleRow, 256);
}

TEST(Wav, HeaderAndSamples)
{
    Stereo mix(3);
    mix.left = {0.0f, 0.5f, -1.0f};
    mix.right = {0.0f, -0.25f, 1.0f};
    const auto bytes = encodeWav16(mix, 44100, 1);
    // A 44-byte header, then 3 frames of 2 channels at 2 bytes each, 12 bytes.
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // Left and right alternate, low byte first: sample(2) is the left value of the second frame,
    // from bytes 48 and 49. The cast restores the sign.
    auto sample = [&](std::size_t i) {
        return static_cast<std::int16_t>(bytes[44 + 2 * i] | (bytes[45 + 2 * i] << 8));
    };
    EXPECT_EQ(sample(0), 0); // digital silence stays silent under the dither
    EXPECT_EQ(sample(1), 0);
    EXPECT_NEAR(sample(2), 16384, 1);
    EXPECT_NEAR(sample(3), -8192, 1);
    EXPECT_NEAR(sample(4), -32767, 1);
    EXPECT_NEAR(sample(5), 32767, 1);
    // Equal arguments must give equal bytes, dither included.
    EXPECT_EQ(encodeWav16(mix, 44100, 1), bytes);
}
