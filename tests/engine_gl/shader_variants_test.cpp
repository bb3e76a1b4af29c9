// A shader built as one program per mode, against the real context: each
// variant paints what its defines say, values it was not built for take the
// switch's fallback, and a hot reload replaces the whole set or none of it.
#include "engine/buffer.h"
#include "engine/core/exceptions.h"
#include "engine/fbo.h"
#include "engine/shader.h"
#include "tests/engine_gl/test_files.h"
#include "tests/support/capture_stdout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using Kovra::Fbo;
using Kovra::Shader;
using Kovra::ShaderSource;
using Kovra::ShaderSwitch;
using Kovra::test::StdoutCapture;
using Kovra::test::TempDir;
using testing::Contains;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The three vertex numbers give (-1, -1), (3, -1) and (-1, 3), one triangle that covers the whole
// clip square. No vertex attributes are read, so drawing three vertices is enough to paint every
// pixel of the target.
const std::string kCoverVertex = R"(#version 330 core
void main()
{
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";

// Red from the shape (0..3), green from the flag, blue from a uniform: the
// switches are defines, the uniform stays a uniform.
const std::string kModes = R"(#version 330 core
uniform float gain;
out vec4 colour;
void main()
{
    colour = vec4(float(SHAPE) / 4.0, FLAG == 1 ? 1.0 : 0.0, gain, 1.0);
}
)";

// Each entry holds the define's name, the values to build for and the fallback. Four shapes times
// two flags make the 8 programs the tests count. FLAG falls back to 1, not to its first value, so
// a fallback that merely took the first entry would show.
const std::vector<ShaderSwitch> kSwitches = {{"SHAPE", {0, 1, 2, 3}, 0}, {"FLAG", {0, 1}, 1}};

using Rgb = std::array<float, 3>;

// Writes both shader sources into a scratch folder and keeps a small target to paint on. Each test
// builds its own Shader from the two paths, and may overwrite modes.fs first or rebuild from it
// afterwards.
class ShaderVariantsTest : public testing::Test {
public:
    // Depth testing is state of the context, not of a shader, so it is set here rather than left
    // to whichever test ran before.
    void SetUp() override { glDisable(GL_DEPTH_TEST); }

    // What the selected program paints, read from the middle of a 4 x 4 target.
    Rgb paint(Shader& shader, float gain = 0.0f)
    {
        target->bind();
        // The clear is black, so a draw that paints nothing reads as 0, 0, 0. Only cases that
        // expect another colour prove that the triangle arrived.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // use() comes before setFloat() because a uniform belongs to one program, and the selected
        // one has to be current when gain is set and the triangle drawn.
        shader.use();
        shader.setFloat("gain", gain);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<float> pixels(4 * 4 * 4);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, 4, 4, GL_RGBA, GL_FLOAT, pixels.data());
        target->unbind();
        // Row 2, column 2 of four-float pixels: (2 * 4 + 2) * 4 = 40 is the red value, and 41 and
        // 42 are green and blue. Alpha is left out.
        const std::size_t middle = (2 * 4 + 2) * 4;
        return {pixels[middle], pixels[middle + 1], pixels[middle + 2]};
    }

    // This has to stay ahead of the two paths: members are initialised in the order they are
    // declared, and both paths come from calls on dir.
    TempDir dir;
    std::string fragment = dir.writeText("modes.fs", kModes);
    std::string vertex = dir.writeText("cover.vs", kCoverVertex);
    // Created with the fixture, before SetUp() runs, so the GL context must already be current by
    // then.
    std::unique_ptr<Fbo> target = Fbo::create(1, 4, 4, false, true);
};

} // namespace

TEST_F(ShaderVariantsTest, EachCombinationIsAProgramOfItsOwnAndOtherValuesTakeTheFallback)
{
    Shader shader(fragment, vertex, ShaderSource::FromFile, kSwitches);
    ASSERT_NO_THROW(shader.requireBuilt());
    EXPECT_EQ(shader.variantCount(), 8u);
    // A set drops duplicates, so it reaches 8 entries only if no two variants share a program.
    std::set<GLuint> programs;
    for (std::size_t i = 0; i < shader.variantCount(); ++i) {
        shader.selectVariant(i);
        EXPECT_EQ(shader.id(), shader.variantProgram(i));
        programs.insert(shader.id());
    }
    EXPECT_EQ(programs.size(), 8u) << "a program per combination";

    struct Case {
        GLint shape, flag;
        Rgb painted;
    };
    // Red is the shape divided by 4, so shape 3 gives 0.75. Shapes 7 and -1 were not built and
    // paint as shape 0; flags 5 and -2 paint as flag 1. In {-1, 5} both switches fall back at
    // once. Quarters are exact as floats, so the colours are compared for equality, which needs a
    // target that does not round them to 8 bits.
    const Case cases[] = {
        {0, 0, {0.0f, 0.0f, 0.0f}},  {1, 0, {0.25f, 0.0f, 0.0f}}, {2, 1, {0.5f, 1.0f, 0.0f}},
        {3, 1, {0.75f, 1.0f, 0.0f}}, {7, 0, {0.0f, 0.0f, 0.0f}},  {-1, 5, {0.0f, 1.0f, 0.0f}},
        {3, -2, {0.75f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + ", flag " + std::to_string(c.flag));
        // The values go in the order the switches were declared. programFor() has to apply the
        // same fallbacks as select(), or the ids differ in the last three cases.
        shader.select({c.shape, c.flag});
        EXPECT_EQ(shader.id(), shader.programFor(std::array{c.shape, c.flag}));
        EXPECT_EQ(paint(shader), c.painted);
        EXPECT_EQ(Shader::currentProgram(), shader.id()) << "use() makes the selected program current";
    }
}

TEST_F(ShaderVariantsTest, UniformsAreLookedUpInTheSelectedProgram)
{
    // The second variant declares one uniform more, ahead of "gain": the same
    // name sits at another location there.
    const std::string shifted = dir.writeText("shifted.fs", R"(#version 330 core
#if EXTRA == 1
uniform float bias;
#endif
uniform float gain;
out vec4 colour;
void main()
{
#if EXTRA == 1
    colour = vec4(gain + bias, 0.0, 0.0, 1.0);
#else
    colour = vec4(gain, 0.0, 0.0, 1.0);
#endif
}
)");
    Shader shader(shifted, vertex, ShaderSource::FromFile, {{"EXTRA", {0, 1}, 0}});
    shader.select({1});
    shader.use();
    // bias is set once, here, and paint() only ever sets gain. The first result is 0.5 + 0.25 =
    // 0.75.
    shader.setFloat("bias", 0.25f);
    EXPECT_NEAR(paint(shader, 0.5f)[0], 0.75f, 1e-3f);
    shader.select({0});
    EXPECT_NEAR(paint(shader, 0.5f)[0], 0.5f, 1e-3f);
    // Back in the first program used, bias still holds 0.25 although it was not set again: 0.125 +
    // 0.25 = 0.375. A location remembered from the other program could send gain to the wrong
    // uniform.
    shader.select({1});
    EXPECT_NEAR(paint(shader, 0.125f)[0], 0.375f, 1e-3f) << "each program keeps its own uniforms";
}

TEST_F(ShaderVariantsTest, ASwitchWithoutAFallbackAmongItsValuesOrAWrongCountIsRefused)
{
    // The fallback 2 is not among the values 0 and 1, so there would be no program to fall back
    // to.
    EXPECT_THROW(Shader(fragment, vertex, ShaderSource::FromFile, {{"SHAPE", {0, 1}, 2}, {"FLAG", {0, 1}, 0}}),
                 Kovra::Kexception);
    // An empty list of values can hold no fallback either, and would make zero combinations.
    EXPECT_THROW(Shader(fragment, vertex, ShaderSource::FromFile, {{"SHAPE", {}, 0}, {"FLAG", {0, 1}, 0}}),
                 Kovra::Kexception);
    Shader shader(fragment, vertex, ShaderSource::FromFile, kSwitches);
    // Two switches need exactly two values: one is too few and three are too many. Variant indices
    // run from 0 to 7, so 8 is the first one refused.
    EXPECT_THROW(shader.select({1}), Kovra::Kexception);
    EXPECT_THROW(shader.select({1, 0, 0}), Kovra::Kexception);
    EXPECT_THROW(shader.selectVariant(8), Kovra::Kexception);
}

TEST_F(ShaderVariantsTest, ACompileErrorKeepsTheSourcesLineNumbers)
{
    // The defines go in after the version line, without moving the lines.
    dir.writeText("modes.fs", "#version 330 core\nout vec4 colour;\nvoid main()\n{\n    colour = SHAPE + oops;\n}\n");
    // The capture starts before the shader is built, because the compile log is printed during
    // construction.
    StdoutCapture capture;
    Shader shader(fragment, vertex, ShaderSource::FromFile, {{"SHAPE", {0, 1}, 0}});
    EXPECT_THAT(capture.text(), HasSubstr("0:5("));
    // A failed compile does not throw from the constructor; requireBuilt() turns it into an
    // exception.
    EXPECT_THROW(shader.requireBuilt(), Kovra::Kexception);
}

TEST_F(ShaderVariantsTest, AVariantThatFailsKeepsTheWholeLastGoodSetAndTheFixReplacesEveryOne)
{
    Shader shader(fragment, vertex, ShaderSource::FromFile, kSwitches);
    // Program names by variant index, kept so that both rebuilds below can be compared with the
    // first set.
    std::vector<GLuint> good;
    for (std::size_t i = 0; i < shader.variantCount(); ++i) {
        shader.selectVariant(i);
        good.push_back(shader.id());
    }
    shader.select({2, 1});
    ASSERT_EQ(paint(shader), (Rgb{0.5f, 1.0f, 0.0f}));

    // Broken in one variant only: none of the others is swapped in either.
    dir.writeText("modes.fs", "#version 330 core\nout vec4 colour;\nvoid main()\n{\n#if SHAPE == 3\n    nonsense;\n"
                              "#endif\n    colour = vec4(0.0, 0.0, float(SHAPE + FLAG) / 8.0, 1.0);\n}\n");
    {
        StdoutCapture capture;
        EXPECT_FALSE(shader.rebuild());
        EXPECT_THAT(capture.lines(), Contains(StartsWith("ERROR - " + fragment + ": ")));
        EXPECT_THAT(capture.lines(),
                    Contains("WARNING - Kept the last good program of " + fragment + " and " + vertex + "."));
    }
    // Unchanged ids that are still programs show that the failed rebuild neither swapped nor
    // deleted anything, including the variants whose new source would have compiled.
    for (std::size_t i = 0; i < shader.variantCount(); ++i) {
        shader.selectVariant(i);
        EXPECT_EQ(shader.id(), good[i]);
        EXPECT_EQ(glIsProgram(good[i]), GL_TRUE);
    }
    // The loop left the last variant selected, so the one painted before is chosen again. paint()
    // also makes it current, which the check after the next rebuild relies on.
    shader.select({2, 1});
    EXPECT_EQ(paint(shader), (Rgb{0.5f, 1.0f, 0.0f})) << "the picture is kept";

    dir.writeText("modes.fs", "#version 330 core\nuniform float gain;\nout vec4 colour;\nvoid main()\n{\n"
                              "    colour = vec4(0.0, gain, float(SHAPE + FLAG) / 8.0, 1.0);\n}\n");
    EXPECT_TRUE(shader.rebuild());
    // Nothing called use() since the rebuild, so rebuild() itself must have moved the context from
    // the old program to its replacement.
    EXPECT_EQ(Shader::currentProgram(), shader.id()) << "the new self of the current program is current";
    for (std::size_t i = 0; i < shader.variantCount(); ++i) {
        shader.selectVariant(i);
        EXPECT_NE(shader.id(), good[i]);
        // GL only marks a program for deletion while it is current, and its name stays valid until
        // then. This therefore also shows that the old current program was let go.
        EXPECT_EQ(glIsProgram(good[i]), GL_FALSE) << "every replaced program is deleted";
    }
    // Blue is the sum of both values over 8, so {3, 1} gives 0.5 and {2, 0} gives 0.25. Green
    // stays 0 because paint() sets gain to 0 by default.
    for (const auto& [shape, flag] : {std::pair{0, 0}, std::pair{3, 1}, std::pair{2, 0}}) {
        shader.select({shape, flag});
        EXPECT_EQ(paint(shader), (Rgb{0.0f, 0.0f, static_cast<float>(shape + flag) / 8.0f}));
    }
}

TEST_F(ShaderVariantsTest, AScreenQuadBuildsItsVariantsOverTheTrivialVertexShader)
{
    // The pass's vertex shader is the show's own, read from ./data/shaders.
    Kovra::test::WorkingDir here(dir.path());
    // writeText() does not create folders, so this one must exist before the file is written, and
    // the file before the quad is built.
    std::filesystem::create_directories(dir.path() / "data/shaders");
    dir.writeText("data/shaders/trivial.vs", "#version 330 core\nlayout(location = 0) in vec3 position;\n"
                                             "void main() { gl_Position = vec4(position, 1.0); }\n");
    Kovra::ScreenQuad quad(fragment, kSwitches);
    ASSERT_NO_THROW(quad.requireBuilt());
    quad.select({3, 0});
    target->bind();
    quad.use();
    quad.setFloat("gain", 1.0f);
    quad.draw();
    std::vector<float> pixels(4 * 4 * 4);
    glReadPixels(0, 0, 4, 4, GL_RGBA, GL_FLOAT, pixels.data());
    target->unbind();
    // Offset 40 is the same middle pixel paint() reads. Shape 3 gives red 0.75, flag 0 gives no
    // green, and gain 1 gives full blue.
    EXPECT_EQ((Rgb{pixels[40], pixels[41], pixels[42]}), (Rgb{0.75f, 0.0f, 1.0f}));
}
