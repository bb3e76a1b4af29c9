#include "tests/support/gl_context.h"

#include "app/startup.h"
#include "engine/core/exceptions.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace Kovra::test {

void startTestEngine(int width, int height)
{
    // The program itself installs no GLFW error handler; a test run wants the reason.
    glfwSetErrorCallback([](int code, const char* description) {
        std::fprintf(stderr, "GLFW error %d: %s\n", code, description);
    });
    // Under load the virtual display now and then refuses a connection for a
    // moment; a few tries keep that from failing a whole test binary. Tests set
    // the music clock they need; until then it is a silent caller-set one.
    for (int attempt = 1;; ++attempt) {
        try {
            startEngine({width, height, "Kovra test", Screen::Hidden, MusicClock::Silent});
            break;
        } catch (const Kexception& failure) {
            if (attempt == 10) {
                std::fprintf(stderr, "%s GL tests need a display (run them under xvfb-run).\n", failure.what());
                std::exit(2);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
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
        Kovra::test::startTestEngine(width, height);
    return RUN_ALL_TESTS();
}
