// A frame that throws in the live build: told once per message, and the next
// frame finds the framebuffer stack empty and the window current.
#include "app/frame_guard.h"
#include "app/window.h"
#include "engine/core/exceptions.h"
#include "engine/fbo.h"
#include "tests/support/capture_stdout.h"

#include <gtest/gtest.h>

#include <array>

using Kovra::Fbo;
using Kovra::FboStack;
using Kovra::FrameGuard;
using Kovra::test::StdoutCapture;

namespace {

// Gives x, y, width and height in GL's order, to compare with the window's whole area.
std::array<GLint, 4> viewport()
{
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_VIEWPORT, box.data());
    return box;
}

GLint boundFramebuffer()
{
    // Starts at -1, which is no framebuffer name, so a query that wrote nothing cannot pass for 0,
    // the window's framebuffer.
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
}

TEST(FrameGuard, AFrameThatThrowsWithPassesPushedLeavesTheStackClean)
{
    Fbo first(32, 16);
    Fbo second(8, 4);
    FrameGuard guard;
    StdoutCapture log;
    // Two binds without an unbind leave both targets pushed when the body throws, so the stack is
    // empty afterwards only if the guard clears it.
    const bool drawn = guard.run([&] {
        first.bind();
        second.bind();
        glEnable(GL_BLEND);
        throw Kovra::Kexception("fov better be positive");
    });
    EXPECT_FALSE(drawn);
    EXPECT_TRUE(FboStack::instance().empty());
    EXPECT_EQ(boundFramebuffer(), 0);
    const Kovra::Window& window = Kovra::Window::instance();
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, window.width(), window.height()}));
    // The body turned blending on and threw before turning it off, so the guard has to reset it.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "WARNING - A frame failed: fov better be positive. The show goes on; this is said once."});

    // The next frame uses the same targets as if nothing had happened.
    EXPECT_TRUE(guard.run([&] {
        first.bind();
        first.unbind();
    }));
}

TEST(FrameGuard, EachDistinctMessageIsToldOnce)
{
    FrameGuard guard;
    StdoutCapture log;
    // Three rounds of four failing frames make twelve failures but four lines. The frame that
    // succeeds at the end of each round does not make the guard forget what it has told.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_FALSE(guard.run([] { throw Kovra::Kexception("fov better be positive"); }));
        EXPECT_FALSE(guard.run([] { throw "Failed to open a GLFW window"; }));
        EXPECT_FALSE(guard.run([] { throw 12; }));
        // A double is neither an exception class, a text nor an integer code, so it gets the
        // unknown reason.
        EXPECT_FALSE(guard.run([] { throw 3.5; }));
        EXPECT_TRUE(guard.run([] {}));
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("fov better be positive"), std::string::npos);
    EXPECT_NE(lines[1].find("Failed to open a GLFW window"), std::string::npos);
    EXPECT_NE(lines[2].find("failed with code 12"), std::string::npos);
    EXPECT_NE(lines[3].find("failed for an unknown reason"), std::string::npos);
}

} // namespace
