#include "tests/support/gl_context.h"

#include "app/window.h"
#include "engine/buffer.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace Kovra::test {

void openHiddenWindow(int width, int height)
{
    // Hints set after an explicit glfwInit survive the window's own glfwInit,
    // which returns at once when GLFW is already up.
    if (!glfwInit()) {
        std::fprintf(stderr, "GL tests need a display (run them under xvfb-run)\n");
        std::exit(2);
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    Window& window = Window::instance();
    window.open(width, height, "Kovra test", false, false);
    window.initGlew();
    VertexArray::instance().bind();
}

} // namespace Kovra::test

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    int width = 1280, height = 720;
    if (const char* size = std::getenv("KOVRA_TEST_WINDOW"))
        std::sscanf(size, "%dx%d", &width, &height);
    // Test discovery only lists the tests: no display needed for that.
    if (!testing::GTEST_FLAG(list_tests))
        Kovra::test::openHiddenWindow(width, height);
    return RUN_ALL_TESTS();
}
