// Shader programs against the real context: the uniform cache and use() are
// observed through GLEW's entry points, the built program through GL queries.
#include "engine/shader.h"
#include "tests/engine_gl/test_files.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/gl_spy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

using Kovra::Shader;
using Kovra::ShaderSource;
using Kovra::test::GlSpy;
using Kovra::test::StdoutCapture;
using Kovra::test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The tests here link, set and query but never draw, so nothing has to feed this attribute.
const std::string kVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";

// Every uniform takes part in the output, so the linker keeps them all.
const std::string kFragment = R"(#version 330 core
uniform float gain;
uniform int mode;
uniform vec2 offset;
uniform vec3 tint;
uniform mat4 transform;
out vec4 colour;
void main() { colour = transform * vec4(tint * gain + vec3(offset, float(mode)), 1.0); }
)";

// Fails when compiled and not when linked, so the error belongs to the fragment stage alone.
const std::string kBrokenFragment = "#version 330 core\nvoid main() { this is not glsl }\n";

// The status starts at 0, which is GL_FALSE, so a query that fails reads as not linked.
GLint linkStatus(GLuint program)
{
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status;
}

} // namespace

TEST(Shader, SettingOneUniformTwiceQueriesAndLogsOnceAndSetsTwice)
{
    Shader shader(kFragment, kVertex, ShaderSource::FromString);
    shader.use();
    // Asked of GL before the spy exists, so this lookup is not part of the count below.
    const GLint expected = glGetUniformLocation(shader.id(), "gain");
    ASSERT_GE(expected, 0);

    StdoutCapture capture;
    GlSpy<__glewGetUniformLocation> query;
    GlSpy<__glewUniform1f> set;
    shader.setFloat("gain", 0.5f);
    // The same name as a std::string and not a literal: both forms must find the one cache entry.
    shader.setFloat(std::string("gain"), 2.0f);

    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG - gain -> " + std::to_string(expected)));
    EXPECT_EQ(query.count(), 1u);
    // An ASSERT, because the next lines index both recorded calls.
    ASSERT_EQ(set.count(), 2u);
    EXPECT_EQ(set.calls()[0], std::make_tuple(expected, 0.5f));
    EXPECT_EQ(set.calls()[1], std::make_tuple(expected, 2.0f));
    // The spy shows what was passed and this shows what GL kept: the second value, 2.0.
    GLfloat value = 0.0f;
    glGetUniformfv(shader.id(), expected, &value);
    EXPECT_EQ(value, 2.0f);
}

// The cache has to tell "looked up and absent" from "not looked up yet". Otherwise a uniform the
// linker dropped would be queried and logged on every set.
TEST(Shader, AMissingUniformIsCachedAsMinusOne)
{
    Shader shader(kFragment, kVertex, ShaderSource::FromString);
    shader.use();
    StdoutCapture capture;
    GlSpy<__glewGetUniformLocation> query;
    EXPECT_EQ(shader.uniformLocation("nothingHere"), -1);
    EXPECT_EQ(shader.uniformLocation("nothingHere"), -1);
    // GL ignores a set at location -1, so the setter can pass the cached value on without a check.
    // It is also the third use of the name and must not query again.
    shader.setInt("nothingHere", 4);
    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG - nothingHere -> -1"));
    EXPECT_EQ(query.count(), 1u);
}

// The lookups alternate between the programs on purpose. Separate caches give two queries, where
// one shared cache would give one and a cache that remembers only the last program would give
// four.
TEST(Shader, EachProgramHasItsOwnCache)
{
    Shader first(kFragment, kVertex, ShaderSource::FromString);
    Shader second(kFragment, kVertex, ShaderSource::FromString);
    StdoutCapture capture;
    GlSpy<__glewGetUniformLocation> query;
    first.uniformLocation("tint");
    second.uniformLocation("tint");
    first.uniformLocation("tint");
    second.uniformLocation("tint");
    EXPECT_EQ(capture.lines().size(), 2u);
    ASSERT_EQ(query.count(), 2u);
    // The recorded program ids show that each lookup was asked of its own program, not just that
    // there were two.
    EXPECT_EQ(std::get<0>(query.calls()[0]), first.id());
    EXPECT_EQ(std::get<0>(query.calls()[1]), second.id());
    EXPECT_EQ(std::get<1>(query.calls()[1]), "tint");
}

TEST(Shader, UseSkipsTheProgramAlreadyCurrent)
{
    Shader first(kFragment, kVertex, ShaderSource::FromString);
    Shader second(kFragment, kVertex, ShaderSource::FromString);
    // Installed after both programs are built, so only the calls made by use() are counted.
    GlSpy<__glewUseProgram> useProgram;

    first.use();
    first.use();
    EXPECT_EQ(useProgram.count(), 1u);

    second.use();
    first.use();
    second.use();
    // One call from the first pair, then three real switches: second, first, second. Index 3 below
    // is therefore the last of them.
    ASSERT_EQ(useProgram.count(), 4u);
    EXPECT_EQ(std::get<0>(useProgram.calls()[3]), second.id());
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), second.id());
    // The skip depends on this remembered id, so it has to agree with what GL reports.
    EXPECT_EQ(Shader::currentProgram(), second.id());
}

TEST(Shader, EachSetterReachesItsUniform)
{
    Shader shader(kFragment, kVertex, ShaderSource::FromString);
    shader.use();
    std::array<GLfloat, 16> matrix{};
    // The entries run from 0.25 to 15.25, all different and exact as floats. A transposed matrix
    // or one cut to integers would not compare equal.
    for (std::size_t i = 0; i < matrix.size(); ++i)
        matrix[i] = static_cast<GLfloat>(i) + 0.25f;

    shader.setFloat("gain", 1.5f);
    // A negative value, so a setter that went through an unsigned type or a float call would not
    // read back as -3.
    shader.setInt("mode", -3);
    shader.setVec2("offset", 1.0f, 2.0f);
    shader.setVec3("tint", 3.0f, 4.0f, 5.0f);
    shader.setMat4("transform", 1, GL_FALSE, matrix.data());

    // GL writes as many floats as the uniform has, up to 16 for the mat4, so the buffer is always
    // full size and only the first count values are returned.
    auto floats = [&](const char* name, std::size_t count) {
        std::array<GLfloat, 16> out{};
        glGetUniformfv(shader.id(), glGetUniformLocation(shader.id(), name), out.data());
        return std::vector<GLfloat>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
    };
    GLint mode = 0;
    glGetUniformiv(shader.id(), glGetUniformLocation(shader.id(), "mode"), &mode);
    EXPECT_EQ(mode, -3);
    EXPECT_THAT(floats("gain", 1), ElementsAre(1.5f));
    EXPECT_THAT(floats("offset", 2), ElementsAre(1.0f, 2.0f));
    EXPECT_THAT(floats("tint", 3), ElementsAre(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(floats("transform", 16), std::vector<GLfloat>(matrix.begin(), matrix.end()));
}

// Both stages print the same line since a string has no path to name, so two equal lines are the
// right result.
TEST(Shader, FromStringCompilesBothStagesWithoutFiles)
{
    StdoutCapture capture;
    Shader shader(kFragment, kVertex, ShaderSource::FromString);
    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG - Compiling shader from an internal string",
                                             "DEBUG - Compiling shader from an internal string",
                                             "DEBUG - Linked."));
    EXPECT_TRUE(linkStatus(shader.id()));
}

// Different paths for the two stages make their order visible in the log, which the string variant
// can't show.
TEST(Shader, FromFileReadsBothFilesFragmentFirst)
{
    TempDir dir;
    const std::string fragment = dir.writeText("pass.fs", kFragment);
    const std::string vertex = dir.writeText("pass.vs", kVertex);
    StdoutCapture capture;
    Shader shader(fragment, vertex, ShaderSource::FromFile);
    EXPECT_THAT(capture.lines(), ElementsAre("DEBUG - Compiling shader from file " + fragment,
                                             "DEBUG - Compiling shader from file " + vertex,
                                             "DEBUG - Linked."));
    EXPECT_TRUE(linkStatus(shader.id()));
}

// A fragment stage that cannot compile: its ERROR line follows its own compile
// line, nothing is thrown, and the program is still created and linked.
TEST(Shader, AFailedFragmentStageIsLoggedAndTheProgramStillLinks)
{
    TempDir dir;
    const std::string vertexFile = dir.writeText("pass.vs", kVertex);
    const std::string missing = (dir.path() / "missing.fs").string();
    // firstLine decides how the log is read: when it is empty, the first line must already be an
    // error.
    struct Case {
        const char* name;
        std::string fragment;
        std::string vertex;
        ShaderSource kind;
        std::string firstLine; // empty: no compile line for the fragment stage
    };
    const Case cases[] = {
        {"missing file", missing, vertexFile, ShaderSource::FromFile,
         "DEBUG - Compiling shader from file " + missing},
        {"compile error", kBrokenFragment, kVertex, ShaderSource::FromString,
         "DEBUG - Compiling shader from an internal string"},
        {"unknown source kind", kFragment, kVertex, static_cast<ShaderSource>(7), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdoutCapture capture;
        // Declared outside the block so that the id can still be checked after the Shader is gone.
        // glIsProgram is asked inside, while the object still owns the program.
        GLuint program = 0;
        EXPECT_NO_THROW({
            Shader shader(c.fragment, c.vertex, c.kind);
            program = shader.id();
            EXPECT_TRUE(glIsProgram(program));
        });
        const std::vector<std::string> lines = capture.lines();
        // Guards the indexing below, where next is at most 1.
        ASSERT_GE(lines.size(), 2u);
        std::size_t next = 0;
        // Steps past the compile line where there is one, so that lines[next] is the fragment's
        // error in all three cases.
        if (!c.firstLine.empty()) {
            EXPECT_EQ(lines[next++], c.firstLine);
        }
        EXPECT_THAT(lines[next], StartsWith("ERROR - "));
        EXPECT_EQ(lines.back(), "DEBUG - Linked.");
        EXPECT_NE(program, 0u);
        if (c.kind == ShaderSource::FromFile || c.kind == ShaderSource::FromString) {
            // The vertex stage compiled cleanly after the fragment's error.
            const auto vertexLine = std::find_if(lines.begin() + 1, lines.end(), [](const std::string& line) {
                // rfind with position 0 can only match at the start of the line, which makes it a
                // prefix test.
                return line.rfind("DEBUG - Compiling shader", 0) == 0;
            });
            // The search began at the second line, because the first is the fragment's own compile
            // line and would have matched. What it finds is the vertex stage, and no error may
            // follow it.
            ASSERT_NE(vertexLine, lines.end());
            EXPECT_EQ(std::count_if(vertexLine, lines.end(),
                                    [](const std::string& line) { return line.rfind("ERROR", 0) == 0; }),
                      0);
        } else {
            // Neither stage has a source: two errors, no compile line.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.rfind("ERROR - ", 0) == 0; }),
                      2);
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [](const std::string& line) { return line.find("Compiling") != std::string::npos; }),
                      0);
        }
    }
}

// The wording of a compile log differs between drivers, so the expected text is taken from the
// running driver and not written down here.
TEST(Shader, TheCompileErrorIsGlsOwnLog)
{
    // What GL says of the broken source, asked directly.
    const GLuint probe = glCreateShader(GL_FRAGMENT_SHADER);
    const char* text = kBrokenFragment.c_str();
    // With no length array, GL reads the source up to its terminating null, which c_str()
    // provides.
    glShaderSource(probe, 1, &text, nullptr);
    glCompileShader(probe);
    GLint length = 0;
    glGetShaderiv(probe, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports includes the terminating null, so the buffer has room for it.
    std::string glLog(static_cast<std::size_t>(length), '\0');
    glGetShaderInfoLog(probe, length, nullptr, glLog.data());
    glDeleteShader(probe);
    // Cuts the text at the first null. A log of five characters is reported as length 6 and comes
    // back to 5 here; without the cut the null would be part of the expected text and never match.
    glLog.resize(glLog.find('\0') == std::string::npos ? glLog.size() : glLog.find('\0'));
    // An empty log would leave only the "ERROR - " prefix to look for, which proves nothing about
    // the message.
    ASSERT_FALSE(glLog.empty());

    StdoutCapture capture;
    Shader shader(kBrokenFragment, kVertex, ShaderSource::FromString);
    // The log may run over several lines, so the raw text is searched and not the separate lines.
    EXPECT_THAT(capture.text(), HasSubstr("ERROR - " + glLog + "\n"));
}

TEST(Shader, AMovedShaderKeepsItsProgramAndCache)
{
    Shader original(kFragment, kVertex, ShaderSource::FromString);
    const GLuint program = original.id();
    // Fills the cache before the move. Its log line comes before the capture below and is not seen
    // there.
    original.uniformLocation("gain");
    Shader moved(std::move(original));
    // The source gives up its id, so the program has one owner and is not deleted twice when both
    // objects go.
    EXPECT_EQ(original.id(), 0u);
    EXPECT_EQ(moved.id(), program);
    EXPECT_TRUE(glIsProgram(program));
    StdoutCapture capture;
    moved.uniformLocation("gain");
    // A new lookup would have logged "DEBUG - gain -> " and the location. Silence means the cached
    // entry moved along with the program.
    EXPECT_EQ(capture.text(), "");
}
