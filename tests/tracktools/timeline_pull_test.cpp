// Saved keys brought back into a timeline's text: what changes in the text,
// what stays byte for byte, and that the text builds back the saved bytes.
#include "tools/track/timeline_pull.h"

#include "timeline/track_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace Kovra::tracktool;
using Kovra::SyncKey;

namespace {

// Two tracks around the one edited, comments inside and between, an `every` line.
const std::string kTimeline = "# the show\n"
                              "track first\n"
                              "  0:0        1      step\n"
                              "\n"
                              "# ---- lights ----\n"
                              "track glow\n"
                              "  0:0        0      step      # dark\n"
                              "  # the build\n"
                              "  1:0        2.50   linear    # swell\n"
                              "  1:4        0.5    smooth\n"
                              "\n"
                              "# ---- flashes ----\n"
                              "track flash\n"
                              "  every 16 from 0:0 to 0:2: 0 1 step, 4 0 step   # kicks\n"
                              "  40         0.25   step\n"
                              "\n"
                              "track last\n"
                              "  0          3      ramp\n";

// These are the type numbers as stored in the track files, spelled here so that the tables below
// read like the timeline's own words.
constexpr int32_t kStep = 0, kLinear = 1, kSmooth = 2, kRamp = 3;

// A missing track has to be a failure of its own: the empty list returned for it encodes like a
// track whose keys were all removed, so the byte comparison alone could pass.
std::vector<SyncKey> keysOf(const std::string& text, const std::string& name)
{
    for (const TimelineTrack& track : parseTimeline(text).tracks)
        if (track.name == name)
            return track.keys;
    ADD_FAILURE() << "no track " << name;
    return {};
}

// Changes the first occurrence only, so the text to find must be long enough to pick out one line.
// If it is absent the failure is recorded and the text comes back unchanged, because replacing at
// npos would throw.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace

// Rows written with colons count 512, 32, 8 and 1 rows from left to right. Row 264 is 0:8:1 (8 *
// 32 + 8) and row 1023 is 1:15:3:7 (512 + 480 + 24 + 7). Trailing zero parts are dropped down to
// two, so row 512 is 1:0, and a negative row is written as a plain number.
TEST(TimelinePull, OnlyTheChangedTrackIsRewrittenAndTheTextBuildsBackTheSavedBytes)
{
    struct Case {
        const char* what;
        const char* track;
        std::vector<SyncKey> saved;
        std::string expected;
    };
    // Each expected text is the original with named lines swapped, so a change to any other byte
    // shows up, be it spacing, a comment or a neighbouring track. A new value takes over the
    // column padding of the old one: "0" with six spaces after it becomes "-0" with five. New
    // values are written short, yet must read back to the same float, which is why 0.1, 1e-07 and
    // 3.4e+38 are among them.
    const Case cases[] = {
        {"a value: the line keeps its position, columns and comment", "glow",
         {{0, 0.0f, kStep}, {512, 2.75f, kLinear}, {640, 0.5f, kSmooth}},
         replaced(kTimeline, "  1:0        2.50   linear    # swell\n", "  1:0        2.75   linear    # swell\n")},
        {"a type only: the value stays as it was written", "glow",
         {{0, 0.0f, kStep}, {512, 2.5f, kRamp}, {640, 0.5f, kSmooth}},
         replaced(kTimeline, "  1:0        2.50   linear    # swell\n", "  1:0        2.50   ramp      # swell\n")},
        {"a key removed: its line goes", "glow", {{0, 0.0f, kStep}, {640, 0.5f, kSmooth}},
         replaced(kTimeline, "  1:0        2.50   linear    # swell\n", "")},
        {"a key added between: after the key before it, ahead of the next key's comment", "glow",
         {{0, 0.0f, kStep}, {264, 0.1f, kLinear}, {512, 2.5f, kLinear}, {640, 0.5f, kSmooth}},
         replaced(kTimeline, "# dark\n", "# dark\n  0:8:1      0.1    linear\n")},
        {"a key added first and one last", "glow",
         {{-4, 1.0f, kStep}, {0, 0.0f, kStep}, {512, 2.5f, kLinear}, {640, 0.5f, kSmooth}, {1023, 1e-7f, kRamp}},
         replaced(replaced(kTimeline, "  0:0        0      step      # dark\n",
                           "  -4         1      step\n  0:0        0      step      # dark\n"),
                  "  1:4        0.5    smooth\n", "  1:4        0.5    smooth\n  1:15:3:7   1e-07  ramp\n")},
        {"every key removed: comments stay", "glow", {},
         replaced(replaced(replaced(kTimeline, "  0:0        0      step      # dark\n", ""),
                           "  1:0        2.50   linear    # swell\n", ""),
                  "  1:4        0.5    smooth\n", "")},
        {"a negative zero is not a zero in the file", "glow",
         {{0, -0.0f, kStep}, {512, 2.5f, kLinear}, {640, 0.5f, kSmooth}},
         replaced(kTimeline, "  0:0        0      step      # dark\n", "  0:0        -0     step      # dark\n")},
        {"a repeat with a key changed becomes plain keys; its comment stays", "flash",
         {{0, 1.0f, kStep}, {4, 0.0f, kStep}, {16, 1.0f, kStep}, {20, 0.5f, kStep}, {40, 0.25f, kStep}},
         replaced(kTimeline, "  every 16 from 0:0 to 0:2: 0 1 step, 4 0 step   # kicks\n",
                  "  # kicks\n  0:0        1      step\n  0:0:0:4    0      step\n  0:0:2      1      step\n"
                  "  0:0:2:4    0.5    step\n")},
        {"the last track, at the end of the text", "last", {{0, 3.0f, kRamp}, {8, 3.4e38f, kStep}},
         kTimeline + "  0:0:1      3.4e+38 step\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the one track is handed over. The other tracks have no saved keys, which must leave
        // them alone rather than empty them.
        const PullResult result = pullTracks(kTimeline, {{c.track, c.saved}});
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(result.changed, std::vector<std::string>{c.track});
        // Building the new text gives the saved file, bit for bit, and every other file as before.
        for (const TimelineTrack& track : parseTimeline(kTimeline).tracks) {
            // The edited track has to match what was saved, the others what the original text
            // already gave.
            const std::vector<SyncKey> want = track.name == c.track ? c.saved : track.keys;
            // Encoded bytes are compared instead of float values, since -0.0f == 0.0f holds and a
            // lost sign would go unnoticed.
            EXPECT_EQ(encodeTrackFile(keysOf(result.text, track.name)), encodeTrackFile(want)) << track.name;
        }
    }
}

TEST(TimelinePull, SavedKeysEqualToTheTimelineChangeNothing)
{
    std::map<std::string, std::vector<SyncKey>> saved;
    // This includes the track with the `every` line: as long as its keys are equal, the line must
    // stay a repeat and not be spelled out as plain keys.
    for (const TimelineTrack& track : parseTimeline(kTimeline).tracks)
        saved[track.name] = track.keys;
    const PullResult result = pullTracks(kTimeline, saved);
    EXPECT_EQ(result.text, kTimeline);
    EXPECT_TRUE(result.changed.empty());

    // No file for a track leaves it too, and a text without its last newline keeps that.
    const std::string unterminated = kTimeline.substr(0, kTimeline.size() - 1);
    EXPECT_EQ(pullTracks(unterminated, {}).text, unterminated);
    // The edited line is the very last one and has no newline, so the rewrite must not add one.
    EXPECT_EQ(pullTracks(unterminated, {{"last", {{0, 4.0f, kRamp}}}}).text,
              replaced(unterminated, "  0          3      ramp", "  0          4      ramp"));
}

// Two sources of refusal are covered. A saved key is refused when its value is not finite, its
// type is outside 0 to 3, or its row does not come after the one before; an equal row counts as
// out of order too. The message then names track and row. A timeline that does not parse is
// refused with its line number, counted from 1.
TEST(TimelinePull, WhatATimelineCannotHoldIsRefusedWithTheTrackAndRow)
{
    struct Case {
        std::string timeline;
        std::vector<SyncKey> saved;
        const char* message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // In the last two cases the timeline itself is at fault. The very last has no saved keys at
    // all, so its error can only come from reading the text.
    const Case cases[] = {
        {kTimeline, {{0, nan, kStep}}, "track 'glow', row 0: the value is not a finite number"},
        {kTimeline, {{8, infinity, kStep}}, "track 'glow', row 8: the value is not a finite number"},
        {kTimeline, {{16, 1.0f, 4}}, "track 'glow', row 16: key type 4 is none of step, linear, smooth, ramp"},
        {kTimeline, {{16, 1.0f, -1}}, "track 'glow', row 16: key type -1 is none of step, linear, smooth, ramp"},
        {kTimeline, {{16, 1.0f, kStep}, {16, 2.0f, kStep}}, "track 'glow', row 16: not after row 16"},
        {kTimeline, {{16, 1.0f, kStep}, {8, 2.0f, kStep}}, "track 'glow', row 8: not after row 16"},
        {"track glow\n  8 1 step\n  0 0 step\n", {{0, 1.0f, kStep}}, "line 3: track 'glow': row 0 is not after row 8"},
        {"track glow\n  8 one step\n", {}, "line 2: 'one' is not a finite number"},
    };
    for (const Case& c : cases) {
        try {
            pullTracks(c.timeline, {{"glow", c.saved}});
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const TimelineError& error) {
            // The whole message is compared, so its wording is part of what is tested. An
            // exception of another type is not caught here and fails the test.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}
