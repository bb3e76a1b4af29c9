/*
 * Checks how score text becomes notes and parameter values, and how faults in it are reported. The
 * first tests parse small scores and compare rows, lengths, pitches and velocities worked out by
 * hand. A table of broken scores then pins the exact error messages, and the last tests cover
 * files that loadScore() cannot read. Most of the expected numbers follow from step sizes and the
 * row where a play starts, so changing a score means working them out again.
 */
#include "tools/synth/score.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Kovra::Synth::Instrument;
using Kovra::Synth::Note;
using Kovra::Synth::parseScore;
using Kovra::Synth::Score;
using Kovra::Synth::ScoreError;

namespace {

// The reference points into score, which must outlive it. A missing name throws, so the test fails
// with that name in the message.
const Instrument& named(const Score& score, const std::string& name)
{
    for (const auto& ins : score.instruments)
        if (ins.name == name)
            return ins;
    throw std::runtime_error("no instrument " + name);
}

// Keeps the order of ins.notes, so the ElementsAre checks also pin that order: by row, then by
// pitch, as echo's notes at row 0 show. The cast drops fractions of a pitch, which these scores do
// not use.
std::vector<std::tuple<int, int, int>> rowsLengthsPitches(const Instrument& ins)
{
    std::vector<std::tuple<int, int, int>> out;
    for (const Note& n : ins.notes)
        out.emplace_back(n.row, n.length, static_cast<int>(n.pitch));
    return out;
}

} // namespace

TEST(ScoreParser, ExpandsPatternsRepeatsHoldsAndTransposition)
{
    // In the lead line a step is 4 rows. C4 with two holds lasts three steps, 12 rows, and the +12
    // of the first play turns pitch 60 into 72. E4 is the fifth step, so it starts at 64 + 16 =
    // 80.
    const Score score = parseScore(R"(
length 128
instrument kick kick
instrument lead synth
pattern beat 32      # a hit every 16 rows, the second one soft
  kick /8 X . o .
end
pattern tune 32
  lead /4 C4 - - . E4@0.5 - . G4
end
play beat 0 64
play tune 64 96 +12
play tune 96 112
)", "test.score");
    using T = std::tuple<int, int, int>;
    // Four steps of 8 rows fill the 32-row pattern, with hits at 0 and 16. Playing it from 0 to 64
    // repeats it once, which adds hits at 32 and 48.
    const Instrument& kick = named(score, "kick");
    ASSERT_EQ(kick.notes.size(), 4u);
    EXPECT_EQ(kick.notes[0].row, 0);
    EXPECT_EQ(kick.notes[1].row, 16);
    EXPECT_EQ(kick.notes[2].row, 32);
    // X plays at full velocity and o at half.
    EXPECT_DOUBLE_EQ(kick.notes[0].velocity, 1.0);
    EXPECT_DOUBLE_EQ(kick.notes[1].velocity, 0.5);
    // The second play stops at row 112: the G4 at 92 + 32 = 124 is left out, the E4 at 112 too.
    EXPECT_THAT(rowsLengthsPitches(named(score, "lead")),
                testing::ElementsAre(T{64, 12, 72}, T{80, 8, 76}, T{92, 4, 79}, T{96, 12, 60}));
    EXPECT_DOUBLE_EQ(named(score, "lead").notes[1].velocity, 0.5);
}

TEST(ScoreParser, ChordRelativeNotesFollowTheHarmony)
{
    // The two 16-row chords form a 32-row cycle that repeats up to row 64: Dm holds at 0 and 32,
    // Bb at 16 and 48. The first note of each chord is its root, and the tones counted from t0
    // begin with the second.
    const Score score = parseScore(R"(
length 64
instrument bass synth
instrument pad synth
instrument arp synth
instrument echo synth
chord Dm D2 F3 A3 C4
chord Bb Bb1 F3 Bb3 D4
harmony 0 64 Dm/16 Bb/16
pattern p 32
  bass /16 r r'
  pad /32 *
  arp /8 t0 t2, . t1'
end
play p 0 64
play p 0 32 as echo
)", "test.score");
    using T = std::tuple<int, int, int>;
    // At row 0, r is Dm's D2, pitch 38. At row 16, r' is Bb's Bb1, pitch 34, raised an octave to
    // 46.
    EXPECT_THAT(rowsLengthsPitches(named(score, "bass")),
                testing::ElementsAre(T{0, 16, 38}, T{16, 16, 46}, T{32, 16, 38}, T{48, 16, 46}));
    // The * plays the tones without the root: F3, A3 and C4 for Dm. The chord is taken at the row
    // where the note starts, so the pad keeps Dm for all 32 rows although the harmony moves to Bb
    // at row 16.
    EXPECT_THAT(rowsLengthsPitches(named(score, "pad")),
                testing::ElementsAre(T{0, 32, 53}, T{0, 32, 57}, T{0, 32, 60}, T{32, 32, 53}, T{32, 32, 57},
                                     T{32, 32, 60}));
    // t2, at row 8 is Dm's C4 an octave down; t1' at row 24 is Bb's Bb3 an octave up.
    EXPECT_THAT(rowsLengthsPitches(named(score, "arp")),
                testing::ElementsAre(T{0, 8, 53}, T{8, 8, 48}, T{24, 8, 70}, T{32, 8, 53}, T{40, 8, 48}, T{56, 8, 70}));
    // "as echo": every line of the pattern, played by echo instead.
    EXPECT_THAT(rowsLengthsPitches(named(score, "echo")),
                testing::ElementsAre(T{0, 16, 38}, T{0, 32, 53}, T{0, 8, 53}, T{0, 32, 57}, T{0, 32, 60}, T{8, 8, 48},
                                     T{16, 16, 46}, T{24, 8, 70}));
}

TEST(ScoreParser, AutomationInterpolatesAndJumps)
{
    const Score score = parseScore(R"(
length 64
instrument pad synth cutoff=500
auto pad.cutoff 0 100 32 400 32 1000
auto pad.level 16 -20 48 -10
)", "test.score");
    const Instrument& pad = named(score, "pad");
    // The index depends on the instrument's type, so it is looked up by name for pad.type.
    const std::size_t cutoff = *Kovra::Synth::paramIndex(pad.type, "cutoff");
    // The automation replaces the cutoff=500 of the instrument line.
    EXPECT_DOUBLE_EQ(pad.at(cutoff, 0), 100.0);
    EXPECT_NEAR(pad.at(cutoff, 16), 200.0, 1e-9); // cutoff moves in ratios: halfway from 100 to 400 is 200
    EXPECT_DOUBLE_EQ(pad.at(cutoff, 32), 1000.0); // two keys on one row: a jump
    // Past the last key its value holds.
    EXPECT_DOUBLE_EQ(pad.at(cutoff, 60), 1000.0);
    // Before the first key, at row 16, that key's value already applies.
    EXPECT_DOUBLE_EQ(pad.at(Kovra::Synth::Mix::level, 0), -20.0);
    // Level moves in a straight line: row 32 is halfway from 16 to 48, so the value is halfway
    // from -20 to -10.
    EXPECT_DOUBLE_EQ(pad.at(Kovra::Synth::Mix::level, 32), -15.0);
}

TEST(ScoreParser, SharpsAreNotComments)
{
    // The # in C#4 directly follows the note letter and is a sharp. The other two stand after a
    // space and begin comments. Pitch 61 is one above C4's 60.
    const Score score = parseScore("length 32\ninstrument l synth # a lead\npattern p 32\n l /32 C#4 # held\nend\nplay p 0 32\n",
                                   "test.score");
    ASSERT_EQ(named(score, "l").notes.size(), 1u);
    EXPECT_EQ(named(score, "l").notes[0].pitch, 61.0);
}

// One faulty score and the complete message expected for it, file name and line number included.
struct BadScore {
    const char* text;
    const char* message;
};

class ScoreParserErrors : public testing::TestWithParam<BadScore> {};

TEST_P(ScoreParserErrors, NameTheFileTheLineAndTheFault)
{
    try {
        parseScore(GetParam().text, "bad.score");
        // Reached only when the score was accepted. The text is printed because the parameter's
        // index alone would not tell which one it was.
        FAIL() << "no error for:\n" << GetParam().text;
    } catch (const ScoreError& e) {
        // The whole string is compared, so rewording a message in the parser means changing its
        // row in the table too.
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// The line number is where the fault is noticed, which is not always the last line read. A pattern
// without 'end' is reported at its opening line, and a chord missing from the harmony at the play
// that needs it, since only then is the row known. In the row-count case, five steps of 4 rows
// make 20, too many for a 16-row pattern.
INSTANTIATE_TEST_SUITE_P(
    Table, ScoreParserErrors,
    testing::Values(
        BadScore{"length 64\ntempi 120\n", "bad.score:2: unknown statement 'tempi'"},
        BadScore{"tempo 120\n", "bad.score:1: the score gives no length (e.g. 'length 5120')"},
        BadScore{"length 64\ninstrument k kik\n",
                 "bad.score:2: unknown instrument type 'kik' (kick, snare, clap, hat, riser, impact, glitch or synth)"},
        BadScore{"length 64\ninstrument k kick tone=3\n", "bad.score:2: a kick has no parameter 'tone'"},
        BadScore{"length 64\ninstrument k kick decay=9\n", "bad.score:2: decay must be within 0.02 .. 3, not 9"},
        BadScore{"length 64\ninstrument s synth wave=triangle\n",
                 "bad.score:2: wave is one of saw, square, tri, sine, noise, fm, not 'triangle'"},
        BadScore{"length 64\ninstrument k kick level=loud\n", "bad.score:2: level must be a number, not 'loud'"},
        BadScore{"length 64\ninstrument k kick\n\npattern p 16\n  k /4 x...\n", "bad.score:4: pattern 'p' has no 'end'"},
        BadScore{"length 64\ninstrument k kick\npattern p 16\n  k /4 -x..\nend\n",
                 "bad.score:4: '-' holds a note, but there is none before it"},
        BadScore{"length 64\ninstrument k kick\npattern p 16\n  k /4 x...x\nend\n",
                 "bad.score:4: the line covers 20 rows, more than the pattern's 16"},
        BadScore{"length 64\ninstrument k kick\npattern p 16\n  k /4 x.y.\nend\n",
                 "bad.score:4: 'y' is not a hit (X, x, o, 1-9), a rest (.) or a hold (-)"},
        BadScore{"length 64\ninstrument s synth\npattern p 16\n  s /4 C4 H4\nend\n",
                 "bad.score:4: 'H4' is not a note, a chord, r (root), tN (chord tone) or * (the chord)"},
        BadScore{"length 64\npattern p 16\n  k /4 x...\nend\n", "bad.score:3: unknown instrument 'k'"},
        BadScore{"length 64\ninstrument k kick\npattern p 16\n  k x...\nend\n",
                 "bad.score:4: expected '/STEP' (rows a step) after the instrument"},
        BadScore{"length 64\nplay beat 0 64\n",
                 "bad.score:2: unknown pattern 'beat' (patterns are defined before they are played)"},
        BadScore{"length 64\ninstrument k kick\npattern p 16\n  k /4 x...\nend\nplay p 0 128\n",
                 "bad.score:6: the play reaches row 128, past the score's length 64"},
        BadScore{"length 64\ninstrument s synth\npattern p 16\n  s /16 r\nend\nplay p 0 16\n",
                 "bad.score:6: 'r' at row 0 needs a chord, but the harmony has none there"},
        BadScore{"length 64\ninstrument s synth\nchord Dm D2 F3 A3\nharmony 0 64 Dm/64\npattern p 16\n  s /16 t2\nend\n"
                 "play p 0 16\n",
                 "bad.score:8: 't2' at row 0: chord Dm has only 2 tones (t0 .. t1)"},
        BadScore{"length 64\nchord A7 A1 E3 G3\n", "bad.score:2: 'A7' cannot name a chord: it reads as a note"},
        BadScore{"length 64\ninstrument s synth\nauto s.wave 0 1\n",
                 "bad.score:3: wave is chosen once and cannot be automated"},
        BadScore{"length 64\ninstrument s synth\nauto s.cutoff 0\n",
                 "bad.score:3: expected 'auto INSTRUMENT.PARAMETER ROW VALUE [ROW VALUE ...]'"},
        BadScore{"length 64\ninstrument k kick\ninstrument s synth\npattern p 16\n  k /4 x...\nend\nplay p 0 16 as s\n",
                 "bad.score:7: 's' cannot play the notes of 'k': hits and notes do not mix"},
        BadScore{"length 64\nstutter 0 8 16\n", "bad.score:2: a stutter needs 1 <= PERIOD <= LENGTH"},
        BadScore{"length 64\nend\n", "bad.score:2: 'end' without a pattern to close"}));

TEST(ScoreParser, MissingFileIsReported)
{
    // The inner try checks the message, and its throw passes the same exception on so that
    // EXPECT_THROW can check the type. Without the rethrow the macro would report that nothing was
    // thrown.
    EXPECT_THROW(
        {
            try {
                Kovra::Synth::loadScore("/nonexistent/nothing.score");
            } catch (const ScoreError& e) {
                EXPECT_STREQ(e.what(), "/nonexistent/nothing.score: cannot read the score: No such file or directory");
                throw;
            }
        },
        ScoreError);
}

// Only regular files are read: a device or a folder under the score's name is
// refused at once instead of hanging or exhausting memory.
TEST(ScoreParser, NonRegularFilesAreRefused)
{
    for (const char* path : {"/dev/zero", "/"}) {
        try {
            Kovra::Synth::loadScore(path);
            // Unlike FAIL(), this does not leave the test, so the second path is tried even if the
            // first was read.
            ADD_FAILURE() << path << " was read";
        } catch (const ScoreError& e) {
            // Only the start is compared, which leaves the reason after it free to differ between
            // a device and a folder.
            EXPECT_THAT(e.what(), testing::StartsWith(std::string(path) + ": cannot read the score: "));
        }
    }
}
