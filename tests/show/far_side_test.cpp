// How far the model shader's shapes reach: never less than they do, so the
// far side is left out only when the eye is truly clear of them.
#include "show/far_side.h"

#include <gtest/gtest.h>

#include <cmath>

using Drovik::Profile;

TEST(ShapeReach, EachProfileReachesItsPeakAndNeverPassesTheShadersClamp)
{
    struct Case { const char* label; Profile profile; float peak; };
    const Case cases[] = {
        {"orb", {1, 1, 0, 1, 1, 1}, 1.0f},
        // Four lobes: |cos|^0.5 + |sin|^0.5 peaks at 2 * 0.5^0.25 on the diagonals.
        {"four lobes", {1, 1, 4, -0.5f, 0.5f, 0.5f}, std::pow(2.0f * std::pow(0.5f, 0.25f), 2.0f)},
        {"seven narrow petals", {1, 1, 7, -0.6f, 0.2f, 0.2f}, std::pow(2.0f * std::pow(0.5f, 0.1f), 1.0f / 0.6f)},
        {"a spike past the clamp", {1, 1, 6, -0.1f, 1, 1}, 4.0f},
        // A zero scale is kept off zero: only where its cosine vanishes does the sine term alone set 1.
        {"a zero scale", {0, 1, 3, 1, 1, 1}, 1.0f},
        {"a broken track value", {1, 1, 4, std::nanf(""), 1, 1}, 4.0f},
    };
    for (const Case& c : cases) {
        const float reach = Drovik::profileReach(c.profile);
        EXPECT_GE(reach, c.peak) << c.label;
        EXPECT_LE(reach, std::min(c.peak * 1.05f, 4.0f)) << c.label;
    }
}

TEST(ShapeReach, TheShapeAddsItsTerracesAndItsSwellToTheProfiles)
{
    const Profile orb{1, 1, 0, 1, 1, 1};
    const Profile lobes{1, 1, 4, -0.5f, 0.5f, 0.5f};
    const float bloom = Drovik::shapeReach({0, 0, orb, orb, 0.0f});
    EXPECT_GE(bloom, 1.045f);
    EXPECT_GE(Drovik::shapeReach({3, 0, orb, orb, 0.0f}), bloom + 0.6f / 7.0f);
    EXPECT_GE(Drovik::shapeReach({0, 0, orb, orb, 1.0f}), bloom * 1.4f) << "the spectrum swells by half its amplitude";
    EXPECT_GE(Drovik::shapeReach({0, 0, lobes, lobes, 0.0f}), 2.828f * 2.828f) << "latitude lobes carry the longitude's";
}
