// Its own process on a display of its own, whose one mode is 1920x1080: a
// fullscreen window asked for 1280x720 gets the whole screen, and the engine
// takes the size it got as the screen's.
#include "app/window.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

TEST(WindowFullscreen, KeepsTheSizeTheMonitorGaveWhenItDiffersFromTheRequest)
{
    Kovra::Window& window = Kovra::Window::instance();
    window.open(1280, 720, "Kovra", true, true);
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->width, 1920) << "the display must offer only 1920x1080";
    EXPECT_EQ(window.width(), 1920);
    EXPECT_EQ(window.height(), 1080);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window.handle(), &width, &height);
    EXPECT_EQ(width, window.width());
    EXPECT_EQ(height, window.height());
}
