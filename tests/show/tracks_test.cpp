// Track conversions and the track table (no GL).
#include "show/tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

using Drovik::kTracks;
using Drovik::Reading;
using Drovik::Track;

// The rows near a half tell the possible roundings apart. 2.5 must give 3, where rounding to even
// would give 2, and -0.5 must give -1, where floor(value + 0.5) would give 0. Likewise -1.9 must
// truncate to -1, where floor would give -2.
TEST(TrackConversion, RoundedHalvesAwayFromZeroAndTruncatedTowardZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Casting an infinity, a NaN or a double beyond the int range straight to int is undefined
    // behaviour in C++, so the conversions have to settle these inputs before any cast.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double value; int rounded; int truncated; };
    const Case cases[] = {
        {0.0, 0, 0},     {0.49, 0, 0},    {0.5, 1, 0},     {1.5, 2, 1},      {2.5, 3, 2},
        {-0.4, 0, 0},    {-0.5, -1, 0},   {-0.6, -1, 0},   {-1.9, -2, -1},   {1.9, 2, 1},
        {1.6, 2, 1},     {41.5, 42, 41},
        // Beyond the int range or not a number: saturated or 0, never undefined.
        {1e30, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
        {-1e30, std::numeric_limits<int>::min(), std::numeric_limits<int>::min()},
        {inf, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
        {nan, 0, 0},
    };
    for (const Case& c : cases) {
        // Both conversions get the same input, so a row such as 1.6, giving 2 and 1, also shows if
        // the two were swapped. The value is streamed to name the failing row.
        EXPECT_EQ(Drovik::roundedValue(c.value), c.rounded) << c.value;
        EXPECT_EQ(Drovik::truncatedValue(c.value), c.truncated) << c.value;
    }
}

TEST(TrackTable, EveryTrackInTheShowsOrderWithItsReading)
{
    // The show's table as the production sheet gives it: 63 names in the order
    // they are opened, and how each is read (f float, t truncated, r rounded,
    // - opened but not read by the show).
    struct Row { const char* name; char reading; };
    // Rows are matched by position, so a track added, removed or moved in the table needs the same
    // change here. Spelling counts to the letter, capitals included.
    const Row sheet[] = {
        {"overlayhiha", '-'},           {"radial", '-'},                  {"ssaoRad", 'f'},
        {"rcRad", 'f'},                 {"lightAx", 'f'},                 {"lightAy", 'f'},
        {"lightAz", 'f'},               {"Post-brightness", 'f'},         {"Post-hueshift", 'f'},
        {"Post-saturation", 'f'},       {"fftAmplitude", 'f'},            {"fftChannel", 'f'},
        {"spectraaliDebuggeri", 't'},   {"feedback-amount", 'f'},         {"feedback-type", 't'},
        {"feedback-wet", 'f'},          {"feedback-dry", 'f'},            {"feedback-zoom", 'f'},
        {"feedback-noiseamount", 'f'},  {"feedback-noisefreq", 'f'},      {"feedback-macrosize", 'f'},
        {"feedback-smudging", 'f'},     {"feedback-smudgestep", 'f'},     {"feedback-regularization", 'f'},
        {"triangularize-model", 'r'},   {"triangularize-bg", 'r'},        {"cameraMode", 'r'},
        {"modeltype", 't'},             {"basemodel", '-'},               {"SSsta1a", 'f'},
        {"SSstb1a", 'f'},               {"SSstm1a", 'f'},                 {"SSstn11a", 'f'},
        {"SSstn21a", 'f'},              {"SSstn31a", 'f'},                {"SSsta1b", 'f'},
        {"SSstb1b", 'f'},               {"SSstm1b", 'f'},                 {"SSstn12b", 'f'},
        {"SSsta22b", 'f'},              {"SSsta32b", 'f'},                {"fft-smoother", 'f'},
        {"camera-noise-x", 'f'},        {"camera-noise-y", 'f'},          {"camera-noise-z", 'f'},
        {"camera-noise-velocity", 'f'}, {"glitch-box-x", 'f'},            {"glitch-box-y", 'f'},
        {"glitch-box-z", 'f'},          {"glitch-box-offset-y", 'f'},     {"glitch-box", 'r'},
        {"dist-amplitude", 'f'},        {"dist-height", 'f'},             {"dist-seed", 'f'},
        {"show-particles", 'r'},        {"lightAi", 'f'},                 {"overlay-layer-visibility", 'f'},
        {"sbox-x", 'f'},                {"sbox-y", 'f'},                  {"sbox-z", 'f'},
        {"cam-lat", '-'},               {"cam-lon", '-'},                 {"cam-rad", '-'},
    };
    // Stops the test on a mismatch, because the loop indexes both tables with one counter and
    // would run past the end of a shorter kTracks.
    ASSERT_EQ(kTracks.size(), std::size(sheet));
    for (std::size_t i = 0; i < std::size(sheet); ++i) {
        // Compares the characters; EXPECT_EQ on two const char* would compare the pointers. One
        // row inserted early makes this fail at every later position too, so the first position
        // reported is the one to look at.
        EXPECT_STREQ(kTracks[i].name, sheet[i].name) << "position " << i;
        // Turns the enumerator into the sheet's letter. Whatever is not Float, Truncated or
        // Rounded becomes '-', so a further kind of reading would pass as unread until it gets a
        // letter of its own.
        const char reading = kTracks[i].reading == Reading::Float       ? 'f'
                             : kTracks[i].reading == Reading::Truncated ? 't'
                             : kTracks[i].reading == Reading::Rounded   ? 'r'
                                                                        : '-';
        EXPECT_EQ(reading, sheet[i].reading) << sheet[i].name;
    }
    // The enumerators the code names tracks by sit on their rows.
    EXPECT_STREQ(Drovik::trackInfo(Track::FeedbackWet).name, "feedback-wet");
    // This name is at position 39 of the sheet, counting from 0, with "feedback-wet" at 15. An
    // enumerator missing or added ahead of one of them would bring up a neighbour's name instead.
    EXPECT_STREQ(Drovik::trackInfo(Track::ShapeN22).name, "SSsta22b");
    // The last row, position 62, so a slip anywhere along the enumerators that shifts the end
    // shows here.
    EXPECT_STREQ(Drovik::trackInfo(Track::CamRad).name, "cam-rad");
}
