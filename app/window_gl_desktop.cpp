#include "app/window.h"

#include "engine/core/exceptions.h"

#include <GL/glew.h>

#include <string>

namespace Kovra {

void Window::initGlew()
{
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK)
        throw Kexception("Failed to initialize GLEW.");

    // Vertex arrays, float render targets and instanced divisors all need 3.3;
    // an older context would crash on the first missing entry point instead.
    if (!GLEW_VERSION_3_3) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        throw Kexception(std::string("OpenGL 3.3 or newer is needed; this context is ") +
                         (version != nullptr ? version : "unknown") + ".");
    }
}

} // namespace Kovra
