// Its own process: a failed open terminates GLFW, which no other test may see.
#include "app/window.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>

TEST(WindowOpenFailure, ZeroWidthThrowsBareTextAndTerminatesGlfw)
{
    Kovra::Window& window = Kovra::Window::instance();
    EXPECT_EQ(window.width(), 0);
    EXPECT_EQ(window.height(), 0);

    const char* thrown = nullptr;
    try {
        window.open(0, 720, "Kovra", false, true);
    } catch (const char* text) {
        thrown = text;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "Failed to open a GLFW window");
    EXPECT_EQ(window.width(), 0);
    EXPECT_EQ(window.height(), 720);

    glfwGetError(nullptr); // forget earlier errors
    glfwGetPrimaryMonitor();
    EXPECT_EQ(glfwGetError(nullptr), GLFW_NOT_INITIALIZED);
}
