// Track conversions and the track table (no GL).
#include "show/tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

using Drovik::kTrackNames;
using Drovik::Track;

TEST(TrackConversion, RoundedHalvesAwayFromZeroAndTruncatedTowardZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
        EXPECT_EQ(Drovik::roundedValue(c.value), c.rounded) << c.value;
        EXPECT_EQ(Drovik::truncatedValue(c.value), c.truncated) << c.value;
    }
}

TEST(TrackTable, SixtyThreeDistinctNamesInTheShowsOrder)
{
    ASSERT_EQ(kTrackNames.size(), 63u);
    EXPECT_EQ(std::set<std::string>(kTrackNames.begin(), kTrackNames.end()).size(), 63u);
    struct Spot { Track track; const char* name; std::size_t position; };
    const Spot spots[] = {
        {Track::OverlayHiha, "overlayhiha", 0},         {Track::SsaoRad, "ssaoRad", 2},
        {Track::PostBrightness, "Post-brightness", 7},  {Track::SpectrumDebug, "spectraaliDebuggeri", 12},
        {Track::FeedbackType, "feedback-type", 14},     {Track::FeedbackRegularization, "feedback-regularization", 23},
        {Track::CameraMode, "cameraMode", 26},          {Track::BaseModel, "basemodel", 28},
        {Track::ShapeA1, "SSsta1a", 29},                {Track::ShapeA2, "SSsta1b", 35},
        {Track::ShapeN22, "SSsta22b", 39},              {Track::ShapeN32, "SSsta32b", 40},
        {Track::FftSmoother, "fft-smoother", 41},       {Track::GlitchBox, "glitch-box", 50},
        {Track::ShowParticles, "show-particles", 54},   {Track::OverlayVisibility, "overlay-layer-visibility", 56},
        {Track::SboxX, "sbox-x", 57},                   {Track::CamRad, "cam-rad", 62},
    };
    for (const Spot& spot : spots) {
        EXPECT_EQ(static_cast<std::size_t>(spot.track), spot.position) << spot.name;
        EXPECT_STREQ(kTrackNames[spot.position], spot.name);
    }
}
