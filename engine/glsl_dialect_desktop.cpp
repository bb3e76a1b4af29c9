/*
 * Supplies the version line for desktop OpenGL 3.3 core shaders.
 */
#include "engine/glsl_dialect.h"

namespace Kovra {

std::string_view glslPreamble()
{
    return "#version 330 core\n";
}

} // namespace Kovra
