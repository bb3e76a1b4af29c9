#include "engine/glsl_dialect.h"

namespace Kovra {

// OpenGL ES has no default float precision in fragment shaders, and its
// samplers default to low precision: the half-float targets and the depth
// texture are read at full precision, as on the desktop.
std::string_view glslPreamble()
{
    return "#version 300 es\n"
           "precision highp float;\n"
           "precision highp int;\n"
           "precision highp sampler2D;\n";
}

} // namespace Kovra
