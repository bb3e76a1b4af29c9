// Rebuilding a program from its saved files against the real context: what it
// draws is read back from a small framebuffer.
#include "engine/buffer.h"
#include "engine/fbo.h"
#include "engine/shader.h"
#include "engine/shader_watch.h"
#include "tests/engine_gl/test_files.h"
#include "tests/support/capture_stdout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Kovra::Fbo;
using Kovra::Shader;
using Kovra::ShaderSource;
using Kovra::test::StdoutCapture;
using Kovra::test::TempDir;
using testing::Contains;
using testing::IsEmpty;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

// One triangle over the whole viewport, from the vertex number alone.
const std::string kCoverVertex = R"(#version 330 core
out vec2 place;
void main()
{
    place = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(place, 0.0, 1.0);
}
)";

// The argument is pasted into the source as GLSL text, so "0.0, 1.0, 0.0" becomes vec4(0.0, 1.0,
// 0.0, 1.0), an opaque green.
std::string solid(const std::string& rgb)
{
    return "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(" + rgb + ", 1.0); }\n";
}

using Rgb = std::array<float, 3>;
// Components of 0 and 1 survive the half-float target exactly, so painted colours can be compared
// with EXPECT_EQ.
constexpr Rgb kRed{1.0f, 0.0f, 0.0f};
constexpr Rgb kGreen{0.0f, 1.0f, 0.0f};

// Public: the cases below save files through it.
class ShaderRebuildTest : public testing::Test {
public:
    // The depth test is state of the context and outlasts a test, so it is switched off before
    // each one.
    void SetUp() override { glDisable(GL_DEPTH_TEST); }

    // What the program paints, read from the middle of a 4 x 4 target.
    Rgb paint(Shader& shader)
    {
        // Binding also sets the 4 x 4 viewport that the triangle has to cover.
        target->bind();
        // Cleared to black first, so a program that draws nothing reads as black and not as the
        // colour painted before.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        shader.use();
        // No vertex data is needed: the vertex shader places the corners at (-1,-1), (3,-1) and
        // (-1,3), a triangle that contains the whole clip-space square.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<float> pixels(4 * 4 * 4);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, 4, 4, GL_RGBA, GL_FLOAT, pixels.data());
        target->unbind();
        // Column 2 of row 2, with four floats per pixel: (2 * 4 + 2) * 4 = 40, so red, green and
        // blue are floats 40 to 42 of 64.
        const std::size_t middle = (2 * 4 + 2) * 4;
        return {pixels[middle], pixels[middle + 1], pixels[middle + 2]};
    }

    // Must stay the first member: members are initialised in the order of declaration, and the two
    // paths below come from files written into this directory.
    TempDir dir;
    std::string fragment = dir.writeText("colour.fs", solid("1.0, 0.0, 0.0"));
    std::string vertex = dir.writeText("cover.vs", kCoverVertex);
    std::unique_ptr<Fbo> target = Fbo::create(1, 4, 4, false, true);
};

// Asks GL itself, so that Shader's own record of the current program can be compared with the
// truth.
GLint currentInGl()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

} // namespace

TEST_F(ShaderRebuildTest, ASavedMistakeKeepsTheLastGoodProgramAndTheSavedFixTakesEffect)
{
    // One way to spoil the files. Both functions take the fixture as an argument because the paths
    // they need are known only for the running test.
    struct Mistake {
        const char* what;
        std::function<void(ShaderRebuildTest&)> save;
        std::function<std::string(ShaderRebuildTest&)> errorStart; // how the ERROR line begins
    };
    const Mistake mistakes[] = {
        {"fragment does not compile",
         [](auto& t) { t.dir.writeText("colour.fs", "#version 330 core\nvoid main() { this is not glsl }\n"); },
         [](auto& t) { return "ERROR - " + t.fragment + ": "; }},
        {"vertex does not compile",
         [](auto& t) { t.dir.writeText("cover.vs", "#version 330 core\nvoid main() { gl_Position = 1; }\n"); },
         [](auto& t) { return "ERROR - " + t.vertex + ": "; }},
        {"program does not link",
         [](auto& t) {
             // tint() is declared but has no body. The shader compiles and fails only at linking,
             // so the error has to name both files.
             t.dir.writeText("colour.fs", "#version 330 core\nout vec4 colour;\nvec3 tint();\n"
                                          "void main() { colour = vec4(tint(), 1.0); }\n");
         },
         [](auto& t) { return "ERROR - " + t.fragment + " and " + t.vertex + ": "; }},
        {"file removed", [](auto& t) { fs::remove(t.fragment); },
         [](auto& t) { return "ERROR - " + t.fragment + ": "; }},
        // Read as they are, these would hold the frame loop for ever or fill the memory.
        {"a FIFO renamed over it",
         [](auto& t) {
             const std::string fifo = (t.dir.path() / "fifo").string();
             // An ASSERT returns from the function it stands in, which here is the lambda and not
             // the test. It also requires that the lambda returns void.
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             // The rename swaps the regular file for the FIFO under the same path, so the
             // program's path now leads to something that is not a regular file.
             fs::rename(fifo, t.fragment);
         },
         [](auto& t) { return "ERROR - Cannot read shader \"" + t.fragment + "\": not a regular file."; }},
        {"a link to a device renamed over it",
         [](auto& t) {
             fs::create_symlink("/dev/zero", t.dir.path() / "zero");
             // Renaming a symbolic link moves the link itself, so the shader's path becomes a link
             // to the device.
             fs::rename(t.dir.path() / "zero", t.fragment);
         },
         [](auto& t) { return "ERROR - Cannot read shader \"" + t.fragment + "\": not a regular file."; }},
    };
    for (const Mistake& mistake : mistakes) {
        SCOPED_TRACE(mistake.what);
        // The round before left a green fragment shader behind, so both files are reset before the
        // program is built.
        dir.writeText("colour.fs", solid("1.0, 0.0, 0.0"));
        dir.writeText("cover.vs", kCoverVertex);
        Shader shader(fragment, vertex, ShaderSource::FromFile);
        ASSERT_EQ(paint(shader), kRed);
        const GLuint good = shader.id();

        mistake.save(*this);
        // Starts after the initial build and the damage, so it holds only what rebuild() prints.
        StdoutCapture capture;
        EXPECT_FALSE(shader.rebuild());
        const std::vector<std::string> lines = capture.lines();
        EXPECT_THAT(lines, Contains(StartsWith(mistake.errorStart(*this))));
        EXPECT_THAT(lines, Contains("WARNING - Kept the last good program of " + fragment + " and " + vertex + "."));
        // A failed rebuild must leave the same program object in place, still alive in GL and
        // still able to draw.
        EXPECT_EQ(shader.id(), good);
        EXPECT_EQ(glIsProgram(good), GL_TRUE);
        EXPECT_EQ(paint(shader), kRed) << "the picture is kept";

        // symlink_status() does not follow links, so the link to the device counts as not regular
        // and is removed too, instead of being written through. For the case where the file is
        // already gone, remove() does nothing.
        if (!fs::is_regular_file(fs::symlink_status(fragment)))
            fs::remove(fragment); // writing into a FIFO would wait for a reader
        dir.writeText("colour.fs", solid("0.0, 1.0, 0.0"));
        dir.writeText("cover.vs", kCoverVertex);
        EXPECT_TRUE(shader.rebuild());
        // The old program has to survive until the new one is built, in case the build fails. Both
        // exist for a moment, so GL cannot give them the same name.
        EXPECT_NE(shader.id(), good);
        EXPECT_EQ(glIsProgram(good), GL_FALSE) << "the replaced program is deleted";
        const Rgb fixed = paint(shader);
        EXPECT_EQ(fixed, kGreen);
    }
}

TEST_F(ShaderRebuildTest, TheNewProgramTakesOverAsCurrentWithAnEmptyUniformCache)
{
    const std::string gain = "#version 330 core\nuniform float gain;\nout vec4 colour;\n"
                             "void main() { colour = vec4(gain, 0.0, 0.0, 1.0); }\n";
    dir.writeText("colour.fs", gain);
    Shader shader(fragment, vertex, ShaderSource::FromFile);
    shader.use();
    // Looks up gain in the first program, which is the location that must not be reused after the
    // rebuild.
    shader.setFloat("gain", 1.0f);

    // A second uniform ahead of the first moves its location in the new program.
    dir.writeText("colour.fs", "#version 330 core\nuniform float bias;\nuniform float gain;\nout vec4 colour;\n"
                               "void main() { colour = vec4(gain + bias, 0.0, 0.0, 1.0); }\n");
    ASSERT_TRUE(shader.rebuild());
    // The program was in use when it was rebuilt. The new one must be made current both in
    // Shader's record and in GL, or the next draw would go on with the replaced program.
    EXPECT_EQ(Shader::currentProgram(), shader.id());
    EXPECT_EQ(currentInGl(), static_cast<GLint>(shader.id()));

    StdoutCapture capture;
    // Uniforms of a newly linked program start at zero, so values set on the old one have to be
    // set again.
    shader.setFloat("bias", 0.0f);
    shader.setFloat("gain", 0.5f);
    // A lookup prints the name and its location. Seeing this line for gain shows that the cached
    // location was dropped, and the number is checked against the new program.
    const std::string expected = "DEBUG - gain -> " + std::to_string(glGetUniformLocation(shader.id(), "gain"));
    EXPECT_THAT(capture.lines(), Contains(expected)) << "looked up again on the new program";
    const Rgb painted = paint(shader);
    EXPECT_NEAR(painted[0], 0.5f, 1e-3f);
}

TEST_F(ShaderRebuildTest, RebuildingAProgramNotInUseLeavesTheCurrentOneAlone)
{
    Shader drawing(fragment, vertex, ShaderSource::FromFile);
    // Shares the vertex file with the first program but has a fragment file of its own.
    Shader other(dir.writeText("other.fs", solid("0.0, 0.0, 1.0")), vertex, ShaderSource::FromFile);
    drawing.use();
    ASSERT_TRUE(other.rebuild());
    // The opposite of the test above: a rebuilt program that was not current must not take over,
    // in the record or in GL.
    EXPECT_EQ(Shader::currentProgram(), drawing.id());
    EXPECT_EQ(currentInGl(), static_cast<GLint>(drawing.id()));
}

TEST_F(ShaderRebuildTest, AProgramReadsTheFilesItWasBuiltFromHoweverTheyAreSpelled)
{
    fs::create_directories(dir.path() / "data" / "shaders");
    dir.writeText("data/shaders/model.fs", solid("1.0, 1.0, 1.0"));
    dir.writeText("data/shaders/model.vs", kCoverVertex);
    // The relative paths below are resolved from this directory, so it has to be entered before
    // the program is built.
    Kovra::test::WorkingDir here(dir.path());
    Shader shader("./data/shaders/model.fs", "./data/shaders/model.vs", ShaderSource::FromFile);
    // Built from the same text but from no file, so it must answer no to each spelling.
    Shader fromStrings(solid("1.0, 1.0, 1.0"), kCoverVertex, ShaderSource::FromString);
    struct Spelling {
        std::string path;
        bool reads;
    };
    // The first four lead to a file the program was built from, by different routes. The others
    // must not match: a longer name that begins alike, another file in the same directory, and the
    // bare file name, which from here means a different place.
    const Spelling spellings[] = {
        {"./data/shaders/model.fs", true},
        {"data/shaders/model.vs", true},
        {"data/shaders/../shaders/model.fs", true},
        {(dir.path() / "data/shaders/model.fs").string(), true},
        {"data/shaders/model.fsx", false},
        {"data/shaders/trivial.vs", false},
        {"model.fs", false},
    };
    for (const Spelling& s : spellings) {
        EXPECT_EQ(shader.readsFile(s.path), s.reads) << s.path;
        EXPECT_FALSE(fromStrings.readsFile(s.path)) << s.path;
    }
}

// The live path end to end: the watch, the scene's hook and the rebuild.
TEST_F(ShaderRebuildTest, AFailedSaveIsNotRetriedUntilTheFileIsSavedAgain)
{
    // A scene with a single program. The watch calls its hook with the saved files, and the hook
    // passes them on to rebuildShadersReading() and adds up how many entries come back.
    struct LiveScene : Kovra::Scene {
        explicit LiveScene(Shader& program)
            : shader(program)
        {
        }
        void reloadShaders(const std::vector<std::string>& files) override
        {
            Shader* const programs[] = {&shader};
            constantsSet += static_cast<int>(Kovra::rebuildShadersReading(programs, files).size());
        }
        Shader& shader;
        int constantsSet = 0;
    };
    Shader shader(fragment, vertex, ShaderSource::FromFile);
    LiveScene scene(shader);
    // Created before the broken save, so that the save counts as a change since the watch began.
    Kovra::ShaderWatch watch(dir.path().string());
    const GLuint good = shader.id();

    dir.writeText("colour.fs", "#version 330 core\nvoid main() { broken }\n");
    {
        // The block ends this capture before the loop below opens its own.
        StdoutCapture capture;
        watch.reloadInto(scene);
        EXPECT_THAT(capture.lines(), Contains(StartsWith("ERROR - " + fragment + ": ")));
    }
    // Later frames with the file still broken. A retry on each frame would print the same error
    // over and over.
    for (int frame = 0; frame < 3; ++frame) {
        StdoutCapture capture;
        watch.reloadInto(scene);
        EXPECT_THAT(capture.lines(), IsEmpty()) << "nothing saved, nothing built";
    }
    EXPECT_EQ(shader.id(), good);
    EXPECT_EQ(paint(shader), kRed);
    // The failed build must not be counted, since the scene has no new program to set constants
    // on.
    EXPECT_EQ(scene.constantsSet, 0);

    // Saved again, fixed, by writing a new file and renaming it over the old one.
    const std::string temporary = dir.writeText("colour.fs.new", solid("0.0, 1.0, 0.0"));
    // The path now holds a different file instead of a rewritten one. The watch has to notice this
    // way of saving as well.
    fs::rename(temporary, fragment);
    watch.reloadInto(scene);
    EXPECT_NE(shader.id(), good);
    // Exactly one program was rebuilt, so the count goes from 0 to 1.
    EXPECT_EQ(scene.constantsSet, 1);
    const Rgb fixed = paint(shader);
    EXPECT_EQ(fixed, kGreen);
}
