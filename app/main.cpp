// Tumblecrew: the setup dialog, then the show in step with its soundtrack until
// the end-of-show track reaches 42 or the viewer presses Escape.
#include "app/entry.h"
#include "app/frame_loop.h"
#include "app/setup_dialog.h"
#include "app/show_session.h"
#include "app/window.h"

#include <GLFW/glfw3.h>

namespace {

int runShow()
{
    SetupOptions options;
    if (showSetupDialog(options) == 0)
        return -1;

    const Kovra::Screen screen = options.windowed == 1 ? Kovra::Screen::Windowed : Kovra::Screen::Fullscreen;
    Kovra::ShowSession session({options.width, options.height, "Kovra", screen, Kovra::MusicClock::Live});
    Kovra::Window& window = Kovra::Window::instance();
    double previous = glfwGetTime();
    while (!window.shouldClose()) {
        // The show's last frame is the one before "e" reaches 42: this one is not drawn.
        if (session.ended())
            break;
        const double now = glfwGetTime();
        Kovra::drawFrame(session.show(), now - previous);
        previous = now;
        window.swapBuffers();
        window.pollEvents();
    }
    return 0;
}

} // namespace

int main()
{
    Kovra::enterDataFolder();
    return Kovra::guardedMain(runShow);
}
