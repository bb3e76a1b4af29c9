/*
 * Checks the path from timeline text to a report on whether a show's visible jumps fall on its
 * music. Timeline and cue sheet are parsed first; findAccents then turns the tracks into jumps,
 * using the reading a KnownTrack table gives for each, and checkCueSync sets those jumps against
 * beats, bars and cues. Small inline timelines with a table of their own keep the expected rows
 * easy to work out by hand, while the show's real table is checked separately. A beat is 8 rows
 * and a bar 32.
 */
#include "tools/track/cue_sync.h"
#include "tools/track/known_tracks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace Kovra::tracktool;

namespace {

const std::vector<KnownTrack> kKnown = {{"Post-brightness", true},
                                        {"cameraMode", true, Reading::Rounded},
                                        {"feedback-type", true, Reading::Truncated},
                                        {"triangularize-model", true, Reading::Rounded}};

// One string per accent lets a mismatch show the track, the row and both values at once. %g drops
// trailing zeros, so a whole row prints as 16 and a quarter row as 18.25.
std::vector<std::string> rowsOf(const std::vector<Accent>& accents)
{
    std::vector<std::string> rows;
    for (const Accent& accent : accents) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %g %g->%g", accent.track.c_str(), accent.row, accent.before, accent.after);
        rows.push_back(text);
    }
    return rows;
}

const char* kCues = "# a comment line\n"
                    "  0 section intro\n"
                    " 16 kick   1.00\n"
                    " 16 clap   1.00\n"
                    " 22 glitch 0.78  # off the beat, but a cue\n"
                    "\n"
                    " 48 kick   1.00\n";

} // namespace

TEST(CueSheet, ReadsRowsEventsAndDetails)
{
    const std::vector<CueEvent> cues = parseCueSheet(kCues);
    ASSERT_EQ(cues.size(), 5u);
    EXPECT_EQ(cues[0].row, 0);
    EXPECT_EQ(cues[0].name, "section");
    EXPECT_EQ(cues[0].detail, "intro");
    EXPECT_EQ(cues[3].row, 22);
    EXPECT_EQ(cues[3].name, "glitch");
    EXPECT_EQ(cues[3].detail, "0.78");
    // Only the row and the event are required; a cue without a third field gets an empty detail,
    // not an error.
    EXPECT_EQ(parseCueSheet("5 end\n").front().detail, "");
}

TEST(CueSheet, BadLinesNameTheirLine)
{
    struct Case { const char* text; const char* error; };
    // Lines are counted from 1. A row must be a whole number of zero or more, so -8 and 8.5 are
    // refused, not clamped or rounded.
    for (const Case& c : {Case{"0 kick 1\nkick 16\n", "line 2: 'kick' is not a row"},
                          Case{"12\n", "line 1: a cue is: ROW EVENT [DETAIL]"},
                          Case{"-8 kick\n", "line 1: '-8' is not a row"},
                          Case{"8.5 kick\n", "line 1: '8.5' is not a row"}}) {
        try {
            parseCueSheet(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const TimelineError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

TEST(CueSync, AnAccentIsAJumpAsTheProgramSeesIt)
{
    const Timeline timeline = parseTimeline(
        // A flash: the jump is at 16; its linear decay and the step back to an
        // equal value are no accents.
        "track Post-brightness\n  0 0 step\n  16 1.5 linear\n  22 0 step\n  32 0 step\n"
        // Rounded: 0.2 -> 0.4 selects the same mode; 0.4 -> 2 switches; a ramp
        // from 2 to 0 over 8 rows switches just after it passes 1.5 and 0.5
        // (halves round away from zero), seen on quarter rows.
        "track cameraMode\n  0 0.2 step\n  8 0.4 step\n  16 2 linear\n  24 0 step\n"
        // Truncated: 0.9 -> 0 is no change, 1.99 -> 2 is one.
        "track feedback-type\n  0 0.9 step\n  8 0 step\n  16 1.99 step\n  24 2 step\n");
    // The ramp loses 0.25 a row. At row 18 it is exactly 1.5 and still rounds to 2; at 18.25 it is
    // 1.4375, so mode 1 starts there. In the same way 0.5 at row 22 reads as 1, and 0.4375 at
    // 22.25 as 0.
    EXPECT_EQ(rowsOf(findAccents(timeline, kKnown)),
              (std::vector<std::string>{"Post-brightness 16 0->1.5", "cameraMode 16 0->2", "cameraMode 18.25 2->1",
                                        "cameraMode 22.25 1->0", "feedback-type 16 0->1", "feedback-type 24 1->2"}));
}

TEST(CueSync, AccentsBelongOnBeatsOrCuesAndScenesOnBars)
{
    const Timeline timeline = parseTimeline(
        "track Post-brightness\n  0 0 step\n  16 1 step\n  22 0 step\n  24 1 step\n  27 0 step\n"
        "track cameraMode\n  0 0 step\n  32 1 step\n  40 2 step\n"
        "track triangularize-model\n  0 1 linear\n  10 0 step\n");
    const CueSyncReport report = checkCueSync(timeline, kKnown, parseCueSheet(kCues));
    EXPECT_EQ(report.accents, 7);
    // Row 22 is off the beat (2 * 8 + 6), but the glitch cue there excuses it; row 27 has neither.
    // Row 40 is on a beat but not on a multiple of 32, which a scene change needs. The model track
    // falls from 1 to 0 over 10 rows, so row 5 still rounds to 1 and 5.25, at 0.475, to 0.
    EXPECT_EQ(report.problems,
              (std::vector<std::string>{
                  "Post-brightness: row 27 (0:0:3:3) 1 -> 0 lands on no beat and no cue",
                  "cameraMode: row 40 (0:1:1:0) 1 -> 2 is a scene change off the bar",
                  "triangularize-model: row 5.25 1 -> 0 lands on no beat and no cue",
              }));
    ASSERT_GE(report.summary.size(), 3u);
    // Row 16 has both a kick and a clap, yet its accent is counted once, under the kick.
    EXPECT_EQ(report.summary[0],
              "Post-brightness             4 accents: 1 on kick, 1 on glitch, 1 on the beat only, 1 off the beat");
    EXPECT_EQ(report.summary[1], "cameraMode                  2 accents: 2 on the beat only");
    // The kick at 16 carries the flash; the one at 48 nothing.
    EXPECT_NE(std::find(report.summary.begin(), report.summary.end(), "kick: 1 of 2 rows carry an accent"),
              report.summary.end());
}

TEST(CueSync, ShowTracksKnowHowTheyAreRead)
{
    int switches = 0;
    for (const KnownTrack& track : knownTracks()) {
        const std::string name = track.name;
        if (name == "cameraMode" || name == "glitch-box" || name == "e" || name == "show-particles") {
            EXPECT_EQ(track.reading, Reading::Rounded) << name;
        } else if (name == "feedback-type" || name == "modeltype" || name == "spectraaliDebuggeri") {
            EXPECT_EQ(track.reading, Reading::Truncated) << name;
        } else if (name == "Post-brightness" || name == "camx") {
            EXPECT_EQ(track.reading, Reading::Float) << name;
        }
        switches += track.reading != Reading::Float ? 1 : 0;
    }
    // The branches above check tracks by name; the total also notices a switch track added or lost
    // under a name they do not list.
    EXPECT_EQ(switches, 9);
}

TEST(CueSync, MusicalPositions)
{
    // The fields are worth 512, 32, 8 and 1 rows and count from zero: 4896 is 9 * 512 + 9 * 32.
    // Row 1023 has the three lower fields at their highest, one row before they carry into the
    // first.
    EXPECT_EQ(musicalPosition(0), "0:0:0:0");
    EXPECT_EQ(musicalPosition(1542), "3:0:0:6");
    EXPECT_EQ(musicalPosition(4896), "9:9:0:0");
    EXPECT_EQ(musicalPosition(1023), "1:15:3:7");
}
