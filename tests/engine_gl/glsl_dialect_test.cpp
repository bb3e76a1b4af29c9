// Shader sources are put into the platform's GLSL where programs are built:
// the preamble first, the source's own version line replaced, and line
// numbers kept so GL's error logs still point at the right line.
#include "engine/glsl_dialect.h"

#include <gtest/gtest.h>

namespace {

using Kovra::inGlslDialect;

constexpr const char* kEs = "#version 300 es\nprecision highp float;\n";

TEST(GlslDialect, PreambleThenSourceWithItsLineNumbersKept)
{
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"void main() {}\n", "#version 300 es\nprecision highp float;\n#line 1\nvoid main() {}\n"},
        {"#version 330 core\nout vec4 c;\n", "#version 300 es\nprecision highp float;\n#line 2\nout vec4 c;\n"},
        // Blank lines before the version line still count.
        {"\n\n#version 330 core\nout vec4 c;\n", "#version 300 es\nprecision highp float;\n#line 4\nout vec4 c;\n"},
        // A version line in a comment or later on is not the source's own.
        {"// #version 330 core\nvoid main() {}\n",
         "#version 300 es\nprecision highp float;\n#line 1\n// #version 330 core\nvoid main() {}\n"},
        {"#version 330 core", "#version 300 es\nprecision highp float;\n#line 2\n"},
        {"", "#version 300 es\nprecision highp float;\n#line 1\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inGlslDialect(c.source, kEs), c.expected) << "source: " << c.source;
}

TEST(GlslDialect, PreambleWithoutClosingNewlineStillEndsItsLine)
{
    EXPECT_EQ(inGlslDialect("void main() {}\n", "#version 330 core"), "#version 330 core\n#line 1\nvoid main() {}\n");
}

TEST(GlslDialect, DesktopIsGl33Core)
{
    EXPECT_EQ(Kovra::glslPreamble().substr(0, 18), "#version 330 core\n");
}

} // namespace
