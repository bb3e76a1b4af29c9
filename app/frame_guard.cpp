#include "app/frame_guard.h"

#include "engine/fbo.h"
#include "engine/core/log.h"

#include <GL/glew.h>

#include <exception>

namespace Kovra {

namespace {

// The message of whatever a frame threw, as the entry point words it.
std::string messageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (const char* text) {
        return text;
    } catch (int code) {
        return "failed with code " + std::to_string(code);
    } catch (...) {
        return "failed for an unknown reason";
    }
}

} // namespace

bool FrameGuard::run(const std::function<void()>& frame)
{
    try {
        frame();
        return true;
    } catch (...) {
        const std::string message = messageOf(std::current_exception());
        if (told.insert(message).second)
            Log::instance().warning("A frame failed: %s. The show goes on; this is said once.", message.c_str());
    }
    // The passes the frame had pushed are gone; the next frame starts as start-up left it.
    FboStack::instance().unwind();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    return false;
}

} // namespace Kovra
