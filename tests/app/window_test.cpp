// Runs in the shared GL fixture: the window singleton is open at 1280 x 720.
#include "app/window.h"
#include "engine/fbo.h"
#include "timeline/end_of_show.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Kovra::Window;

// The window is shared with the other tests, so a close request left set by one would be seen by
// the next; each test ends by taking it back.
class WindowTest : public testing::Test {
protected:
    void TearDown() override { glfwSetWindowShouldClose(Window::instance().handle(), GLFW_FALSE); }
};

TEST_F(WindowTest, StoredSizeIsTheRequestedSizeEvenAfterAResize)
{
    Window& window = Window::instance();
    EXPECT_EQ(window.width(), 1280);
    EXPECT_EQ(window.height(), 720);
    // This goes straight to GLFW and past Window::resize. Events are polled so that a size
    // callback, if one were installed, would have run before the checks.
    glfwSetWindowSize(window.handle(), 640, 400);
    window.pollEvents();
    EXPECT_EQ(window.width(), 1280);
    EXPECT_EQ(window.height(), 720);
}

TEST_F(WindowTest, OpeningAndResizingRecordTheDefaultFramebuffersSize)
{
    Window& window = Window::instance();
    const Kovra::DefaultFramebuffer& screen = Kovra::DefaultFramebuffer::instance();
    EXPECT_EQ(screen.width(), 1280);
    EXPECT_EQ(screen.height(), 720);
    window.resize(640, 360);
    EXPECT_EQ(screen.width(), 640);
    EXPECT_EQ(screen.height(), 360);
    // The requested size is put back because the shared window is expected to be 1280 x 720
    // elsewhere.
    window.resize(1280, 720);
    EXPECT_EQ(screen.width(), 1280);
    EXPECT_EQ(screen.height(), 720);
}

TEST_F(WindowTest, OnlyAnEscapePressClosesTheWindow)
{
    Window& window = Window::instance();
    GLFWwindow* handle = window.handle();
    struct KeyEvent { int key; int action; };
    for (const KeyEvent event : {KeyEvent{GLFW_KEY_ESCAPE, GLFW_REPEAT}, KeyEvent{GLFW_KEY_ESCAPE, GLFW_RELEASE},
                                 KeyEvent{GLFW_KEY_SPACE, GLFW_PRESS}, KeyEvent{GLFW_KEY_Q, GLFW_PRESS}}) {
        // Calling the key callback directly needs no real keyboard input or window focus.
        Window::onKey(handle, event.key, 0, event.action, 0);
        EXPECT_FALSE(window.shouldClose()) << "key " << event.key << " action " << event.action;
    }
    Window::onKey(handle, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(window.shouldClose());
    // The close request is a flag: once set, a release leaves it set.
    Window::onKey(handle, GLFW_KEY_ESCAPE, 0, GLFW_RELEASE, 0);
    EXPECT_TRUE(window.shouldClose());
}

TEST_F(WindowTest, ContextIsAtLeastThreeThree)
{
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Both numbers are folded into one for comparing: 3.3 gives 33 and 4.1 gives 41, while
    // comparing the minor number alone would refuse 4.1.
    EXPECT_GE(major * 10 + minor, 33);
}

TEST(EndOfShow, RoundsHalvesAwayFromZeroToFortyTwo)
{
    // 41.5 rounds up to 42 and ends the show, 42.5 rounds to 43 and does not. NaN equals nothing,
    // so it never ends it.
    struct Case { double value; bool ends; };
    for (const Case c : {Case{42.0, true}, Case{41.5, true}, Case{42.4999, true}, Case{41.4, false},
                         Case{42.5, false}, Case{0.0, false}, Case{-42.0, false},
                         Case{std::numeric_limits<double>::quiet_NaN(), false}})
        EXPECT_EQ(Kovra::isEndOfShow(c.value), c.ends) << c.value;
}
