// GL errors reach the log in debug builds: the start-up every program shares
// turns the reporting on, and a failed call is one ERROR line at the call.
#include "engine/gl_error_log.h"
#include "tests/support/capture_stdout.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Kovra::test::StdoutCapture;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

TEST(GlErrorLog, IsOnInDebugBuildsAlone)
{
    EXPECT_EQ(Kovra::logGlErrors(), kDebugBuild);
}

TEST(GlErrorLog, AFailedCallIsOneErrorLineAndACorrectOneNone)
{
    // Flags an earlier test left set are not this test's.
    for (int flag = 0; flag < 8 && glGetError() != GL_NO_ERROR; ++flag) {
    }
    StdoutCapture capture;
    glEnable(GL_BLEND);
    glDisable(GL_BLEND);
    EXPECT_THAT(capture.lines(), IsEmpty());

    StdoutCapture failing;
    glEnable(GLenum(0x7fff)); // no such capability
    const std::vector<std::string> lines = failing.lines();
    // The error is still GL's to report as well: the reporting changes nothing else.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    if (!kDebugBuild) {
        EXPECT_THAT(lines, IsEmpty());
        return;
    }
    ASSERT_THAT(lines, ElementsAre(StartsWith("ERROR - GL error (API")));
    EXPECT_THAT(lines[0], HasSubstr("glEnable"));
}

} // namespace
