// Tumblecrew: the setup dialog, then the show in step with its soundtrack until
// the end-of-show track reaches 42 or the viewer presses Escape.
#include "app/entry.h"
#include "app/frame_loop.h"
#include "app/setup_dialog.h"
#include "app/window.h"
#include "engine/buffer.h"
#include "show/show.h"
#include "timeline/music.h"
#include "timeline/sync.h"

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
    Kovra::SyncDevice::instance();
    Kovra::Music& music = Kovra::Music::instance();
    music.load("./data/morvane-alt3b.mp3", 261.0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    Drovik::Tumblecrew show;
    music.play();
    const Kovra::SyncTrack end("e");
    double previous = glfwGetTime();
    while (!window.shouldClose()) {
        // The show's last frame is the one before "e" reaches 42: this one is not drawn.
        if (Kovra::isEndOfShow(end.value()))
            break;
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
