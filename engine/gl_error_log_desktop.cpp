#include "engine/gl_error_log.h"

#include "engine/core/log.h"

#include <GL/glew.h>

namespace Kovra {

namespace {

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

const char* sourceName(GLenum source)
{
    switch (source) {
    case GL_DEBUG_SOURCE_API: return "API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "window system";
    case GL_DEBUG_SOURCE_SHADER_COMPILER: return "shader compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY: return "third party";
    case GL_DEBUG_SOURCE_APPLICATION: return "application";
    default: return "other";
    }
}

void GLAPIENTRY onGlMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                            const GLchar* message, const void* user)
{
    const char* kind = type == GL_DEBUG_TYPE_ERROR ? "error" : "undefined behaviour";
    Log::instance().error("GL %s (%s, id %u): %s", kind, sourceName(source), id, message);
}

} // namespace

bool logGlErrors()
{
    if (!kDebugBuild || !(GLEW_VERSION_4_3 || GLEW_KHR_debug) || glDebugMessageCallback == nullptr ||
        glDebugMessageControl == nullptr)
        return false;
    // Synchronous: the line is written on the thread that made the call, before it returns.
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(&onGlMessage, nullptr);
    // Errors and undefined behaviour only: the drivers' notes on performance
    // and portability would bury them. A shader's compile errors are logged
    // from its own info log already, with the file's name.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    return true;
}

} // namespace Kovra
