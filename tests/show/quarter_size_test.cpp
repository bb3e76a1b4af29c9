// The framebuffer sizes at a given window size (the binary's WINDOW); the
// expected quarter size comes from KOVRA_EXPECT_QUARTER as WxH.
#include "app/frame_at.h"
#include "app/window.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace Kovra::test;

// Both occlusion targets must match the size handed in through the environment, while the other
// five targets must match the window itself.
TEST(ShowQuarterSize, OcclusionBuffersAreAQuarterOfTheWindowTruncated)
{
    int quarterWidth = 0, quarterHeight = 0;
    const char* expected = std::getenv("KOVRA_EXPECT_QUARTER");
    ASSERT_NE(expected, nullptr);
    // sscanf returns how many numbers it converted, so "320x180" gives 2 and a string without the
    // x gives 1 and stops the test.
    ASSERT_EQ(std::sscanf(expected, "%dx%d", &quarterWidth, &quarterHeight), 2);

    // Locals die in reverse order: the show goes first, then the directory change, and the
    // folder's files last.
    DataFolder data;
    WorkingDir directory(data.root());
    Kovra::Music::instance().startCallerClock(261.0);
    Drovik::Tumblecrew show;
    const int width = Kovra::Window::instance().width(), height = Kovra::Window::instance().height();

    for (const Kovra::Fbo* quarter : {&show.ssaoTarget(), &show.blurTarget()}) {
        EXPECT_EQ(quarter->width(), quarterWidth);
        EXPECT_EQ(quarter->height(), quarterHeight);
    }
    for (const Kovra::Fbo* full : {&show.geometryBuffer(), &show.sceneTarget(), &show.overlayTarget(),
                                   &show.feedbackTarget(0), &show.feedbackTarget(1)}) {
        EXPECT_EQ(full->width(), width);
        EXPECT_EQ(full->height(), height);
    }

    // The viewport is read after a whole frame, so a pass that leaves it at quarter size shows up
    // here. Entries 2 and 3 are its width and height.
    Kovra::drawFrameAt(show, 1.0, 1.0 / 60.0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
    // The occlusion term covers its whole quarter-size target.
    const std::vector<float> occlusion = readColour(show.blurTarget(), 0);
    EXPECT_EQ(occlusion.size(), static_cast<std::size_t>(quarterWidth) * quarterHeight * 4);
}
