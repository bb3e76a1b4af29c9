// The full-screen pass, rendered into framebuffers and read back. The quad's
// vertex shader is the real "./data/shaders/trivial.vs", so these tests run
// from the source tree.
#include "engine/buffer.h"
#include "engine/fbo.h"
#include "tests/engine_gl/test_files.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/gl_spy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using Kovra::Fbo;
using Kovra::ScreenQuad;
using Kovra::VertexArray;
using Kovra::test::GlSpy;
using Kovra::test::StdoutCapture;
using Kovra::test::TempDir;
using testing::ElementsAre;

namespace {

// The texture coordinate in red and green; blue and alpha mark a covered pixel.
const char* kUvFragment = R"(#version 330 core
in vec2 uv;
out vec4 colour;
void main() { colour = vec4(uv, 1.0, 1.0); }
)";

// The first output is a constant and the second carries uv.x, so two textures that were swapped,
// or both fed from one output, would read back differently. The constants are exact in binary
// floating point, which lets the test compare them with plain equality.
const char* kTwoTargetFragment = R"(#version 330 core
in vec2 uv;
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
void main() { first = vec4(0.25, 0.5, 0.75, 1.0); second = vec4(uv.x, 0.0, 1.0, 0.5); }
)";

// RGBA floats of the current read framebuffer, rows bottom first.
std::vector<float> readPixels(int width, int height, GLenum attachment = GL_COLOR_ATTACHMENT0)
{
    // The cast comes first so that the whole product is computed as std::size_t and not as int.
    std::vector<float> pixels(static_cast<std::size_t>(width) * height * 4);
    // The read buffer belongs to the bound read framebuffer, so the caller must bind its Fbo
    // before calling. The choice also outlives this call: whoever reads another attachment has to
    // set GL_COLOR_ATTACHMENT0 again.
    glReadBuffer(attachment);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

class ScreenQuadTest : public testing::Test {
protected:
    // The vertex shader is opened by a path relative to the working directory, so the directory
    // has to change before a test constructs a ScreenQuad. The old one is kept for TearDown.
    void SetUp() override
    {
        const char* source = std::getenv("KOVRA_SOURCE_DIR");
        ASSERT_NE(source, nullptr) << "KOVRA_SOURCE_DIR names the source tree";
        previous = std::filesystem::current_path();
        std::filesystem::current_path(source);
        glDisable(GL_DEPTH_TEST);
        // Clearing to zero makes an uncovered pixel read blue 0 and alpha 0, which can't be
        // mistaken for the 1.0 that kUvFragment writes in both.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    std::filesystem::path previous;
    TempDir dir;
};

} // namespace

TEST_F(ScreenQuadTest, BuildsFromItsFragmentFileAndTheTrivialVertexShader)
{
    const std::string fragment = dir.writeText("uv.fs", kUvFragment);
    // The capture has to exist before the quad, because the compile and link lines are printed
    // while it is constructed.
    StdoutCapture capture;
    ScreenQuad quad(fragment);
    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG - Compiling shader from file " + fragment,
                                             "DEBUG - Compiling shader from file ./data/shaders/trivial.vs",
                                             "DEBUG - Linked."));
    GLint linked = 0;
    glGetProgramiv(quad.id(), GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
}

// Every pixel centre is covered once, and uv runs from 0 at the left and
// bottom edges to 1 at the right and top edges, whatever the target's size.
TEST_F(ScreenQuadTest, CoversATargetOfAnySizeExactly)
{
    ScreenQuad quad(dir.writeText("uv.fs", kUvFragment));
    struct Size {
        int width, height;
    };
    // Odd and unequal sides would expose a swapped width and height. The smallest target has a
    // single pixel whose centre is at uv 0.5, 0.5.
    for (const Size size : {Size{1, 1}, Size{3, 5}, Size{17, 9}, Size{641, 359}}) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        const std::unique_ptr<Fbo> fbo = Fbo::create(1, size.width, size.height, false, true);
        fbo->bind();
        glClear(GL_COLOR_BUFFER_BIT);
        quad.draw();
        // Read while the Fbo is still bound, since readPixels takes whatever framebuffer is
        // current.
        const std::vector<float> pixels = readPixels(size.width, size.height);
        fbo->unbind();
        Kovra::test::saveFrameIfAsked("screen_quad_uv_" + std::to_string(size.width) + "x" +
                                          std::to_string(size.height),
                                      size.width, size.height, pixels);

        int wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // Rows are stored bottom first with four floats a pixel. In the 3 x 5 target,
                // pixel 2,1 starts at (1 * 3 + 2) * 4 = 20.
                const float* p = &pixels[(static_cast<std::size_t>(y) * size.width + x) * 4];
                // A fragment's uv is interpolated at the pixel centre, hence the half. Pixel 2,4
                // of the 3 x 5 target expects u = 2.5 / 3 and v = 4.5 / 5.
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size.width);
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size.height);
                // Half floats hold values below 1 to within 2^-11.
                const bool right = std::fabs(p[0] - u) < 1e-3f && std::fabs(p[1] - v) < 1e-3f && p[2] == 1.0f &&
                                   p[3] == 1.0f;
                // The counter moves only for wrong pixels, and only the first three are described.
                // The largest target has 230119 pixels, so a broken quad would otherwise flood the
                // output.
                if (!right && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << p[0] << " " << p[1] << " " << p[2]
                                  << " " << p[3] << ", expected uv " << u << " " << v;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ScreenQuadTest, DrawLeavesAttributeZeroDisabledAndUsesItsProgramOnce)
{
    ScreenQuad quad(dir.writeText("uv.fs", kUvFragment));
    const std::unique_ptr<Fbo> fbo = Fbo::create(1, 4, 4, false, true);
    fbo->bind();
    // Installed after the quad and the Fbo are built, so it counts only what the draws below do.
    GlSpy<__glewUseProgram> useProgram;
    // The attribute is set on both sides of the expected state, and the last round turns it on
    // again after a draw has turned it off.
    for (const bool enabledBefore : {true, false, true}) {
        if (enabledBefore)
            VertexArray::instance().enableAttribute(0);
        else
            VertexArray::instance().disableAttribute(0);
        quad.draw();
        // Starts at a value GL never returns here, so a query that wrote nothing would fail the
        // check.
        GLint enabled = -1;
        glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << "enabled before: " << enabledBefore;
    }
    // Three draws, one call: the first makes the program current and the other two find it so.
    EXPECT_EQ(useProgram.count(), 1u);
    fbo->unbind();
}

// Two colour textures take fragment outputs 0 and 1.
TEST_F(ScreenQuadTest, EachOutputReachesItsColourTexture)
{
    ScreenQuad quad(dir.writeText("two.fs", kTwoTargetFragment));
    const std::unique_ptr<Fbo> fbo = Fbo::create(2, 8, 2, false, true);
    fbo->bind();
    glClear(GL_COLOR_BUFFER_BIT);
    quad.draw();
    const std::vector<float> first = readPixels(8, 2, GL_COLOR_ATTACHMENT0);
    const std::vector<float> second = readPixels(8, 2, GL_COLOR_ATTACHMENT1);
    // The second read left attachment 1 selected. This must come before unbind, while the setting
    // still applies to this framebuffer.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    fbo->unbind();

    // The constant output is checked in the first and the last pixel, the opposite corners of the
    // target.
    EXPECT_THAT(std::vector<float>(first.begin(), first.begin() + 4), ElementsAre(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_THAT(std::vector<float>(first.end() - 4, first.end()), ElementsAre(0.25f, 0.5f, 0.75f, 1.0f));
    // Last pixel of the bottom row: uv.x = 7.5 / 8.
    EXPECT_THAT(std::vector<float>(second.begin() + 28, second.begin() + 32),
                ElementsAre(7.5f / 8.0f, 0.0f, 1.0f, 0.5f));
}
