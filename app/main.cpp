// Tumblecrew: the setup dialog, then the show in step with its soundtrack until
// the end-of-show track reaches 42 or the viewer presses Escape.
#include "app/entry.h"
#include "app/frame_loop.h"
#include "app/setup_dialog.h"
#include "app/window.h"
#include "engine/buffer.h"
#include "show/show.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace {

int runShow()
{
    SetupOptions options;
    if (showSetupDialog(options) == 0)
        return -1;

    Kovra::Window& window = Kovra::Window::instance();
    window.open(options.width, options.height, "Kovra", options.windowed != 1, true);
    window.initGlew();
    Kovra::VertexArray::instance().bind();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    Drovik::Tumblecrew show;
    double previous = glfwGetTime();
    while (!window.shouldClose()) {
        const double now = glfwGetTime();
        Kovra::drawFrame(show, now - previous);
        previous = now;
        window.swapBuffers();
        window.pollEvents();
    }
    return 0;
}

} // namespace

int main()
{
    return Kovra::guardedMain(runShow);
}
