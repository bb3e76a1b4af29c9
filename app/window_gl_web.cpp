#include "app/window.h"

#include "engine/core/exceptions.h"

#include <GL/glew.h>
#include <emscripten/html5.h>

namespace Kovra {

// The compiler's GLFW gives WebGL 2 or no window at all; the geometry buffer
// and the passes render to half-float targets, which WebGL 2 offers only
// through an extension.
void Window::initGlew()
{
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        throw Kexception("Failed to initialize GLEW.");
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_get_current_context();
    if (context == 0 || !emscripten_webgl_enable_extension(context, "EXT_color_buffer_float"))
        throw Kexception("This browser cannot render to half-float targets (EXT_color_buffer_float).");
}

} // namespace Kovra
