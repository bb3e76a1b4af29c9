// The GLSL this platform's GL compiles. Shader sources are written once, in
// the GLSL that desktop GL 3.3 core and OpenGL ES 3.00 (WebGL 2) share; the
// version line and default precisions are the platform's, put first where a
// program is built, so no shader exists in a second copy per platform.
#pragma once

#include <string>
#include <string_view>

namespace Kovra {

// The platform's first lines: the version line, then any default precisions.
std::string_view glslPreamble();

// source as the platform compiles it: the preamble, then the source from its
// first line, or from its second when the first is a version line of its own
// (which the preamble's replaces). Line numbers in GL's logs stay the source's.
std::string inGlslDialect(std::string_view source, std::string_view preamble = glslPreamble());

} // namespace Kovra
