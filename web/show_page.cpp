// Tumblecrew in a browser. The page (index.html) is the setup dialog: its
// "Demo" calls kovraStartShow with the chosen size, and the show draws one
// frame per animation frame of the page until "e" reaches 42, Escape is
// pressed or the page leaves fullscreen (kovraEndShow); then the page gets its
// panel back. A page asked for a still (kovraRenderStill) renders, silently,
// the frames the capture tool would and leaves the last on the canvas.
#include "app/entry.h"
#include "app/frame_at.h"
#include "app/frame_loop.h"
#include "app/show_session.h"
#include "app/startup.h"
#include "app/window.h"
#include "show/show.h"
#include "timeline/end_of_show.h"
#include "timeline/music.h"
#include "web/still.h"

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <memory>
#include <optional>

namespace {

// The page's side of a run: it shows the panel again, with a reason when the show failed.
EM_JS(void, tellPageShowEnded, (int failed), { if (Module.kovraPage) Module.kovraPage.showEnded(failed != 0); });
EM_JS(void, tellPageFrameDrawn, (), { if (Module.kovraPage) Module.kovraPage.frameDrawn(); });

// One run of the show, from "Demo" to its end. The engine (window, music,
// sync device) is started by the first and kept for the next.
struct Run {
    std::unique_ptr<Drovik::Tumblecrew> show;
    std::optional<Kovra::SyncTrack> end;
    double previous = 0.0;
    bool endAsked = false;
};

Run& run()
{
    static Run current;
    return current;
}

bool engineStarted = false;

void finishRun(bool failed)
{
    emscripten_cancel_main_loop();
    Run& current = run();
    current.show.reset(); // its GL objects go while the context is there
    current.end.reset();
    Kovra::Music::instance().pause(true);
    glfwSetWindowShouldClose(Kovra::Window::instance().handle(), GLFW_FALSE);
    tellPageShowEnded(failed ? 1 : 0);
}

void drawOneFrame()
{
    Run& current = run();
    Kovra::Window& window = Kovra::Window::instance();
    // The show's last frame is the one before "e" reaches 42: this one is not drawn.
    if (current.endAsked || window.shouldClose() || Kovra::isEndOfShow(current.end->value())) {
        finishRun(false);
        return;
    }
    const int status = Kovra::guardedMain([&] {
        const double now = glfwGetTime();
        Kovra::drawFrame(*current.show, now - current.previous);
        current.previous = now;
        window.swapBuffers();
        window.pollEvents();
        return 0;
    });
    if (status != 0) {
        finishRun(true);
        return;
    }
    tellPageFrameDrawn();
}

int startRun(int width, int height)
{
    Kovra::Window& window = Kovra::Window::instance();
    Kovra::Music& music = Kovra::Music::instance();
    if (!engineStarted) {
        Kovra::startEngine({width, height, "Tumblecrew", Kovra::Screen::Windowed, Kovra::MusicClock::Live,
                            &Drovik::Tumblecrew::prefetch});
        engineStarted = true;
    } else if (width != window.width() || height != window.height()) {
        window.resize(width, height);
    }
    Run& current = run();
    current = Run{};
    current.show = std::make_unique<Drovik::Tumblecrew>();
    music.setPosition(0.0);
    music.pause(false);
    music.play();
    Kovra::endStartUp();
    current.end.emplace(Kovra::kEndOfShowTrack);
    current.previous = glfwGetTime();
    return 0;
}

} // namespace

extern "C" {

// "Demo": 0 when the show runs (the page hears of its end), 1 when it could
// not start (the reason is the last ERROR line printed).
EMSCRIPTEN_KEEPALIVE int kovraStartShow(int width, int height)
{
    if (run().show)
        return 0;
    const int status = Kovra::guardedMain([&] { return startRun(width, height); });
    if (status != 0) {
        run() = Run{};
        return status;
    }
    emscripten_set_main_loop(drawOneFrame, 0, false);
    return 0;
}

// The page left fullscreen: the show ends at the next frame, as on Escape.
EMSCRIPTEN_KEEPALIVE void kovraEndShow()
{
    run().endAsked = true;
}

// Where the music is heard now, in rows.
EMSCRIPTEN_KEEPALIVE double kovraRow()
{
    return Kovra::Music::instance().row();
}

// A still: 0 when its frame is on the canvas, 1 when not (the reason is the
// last ERROR line printed).
EMSCRIPTEN_KEEPALIVE int kovraRenderStill(const char* at, const char* from, const char* fps, const char* size)
{
    return Kovra::guardedMain([&] { return Kovra::web::renderStill(at, from, fps, size); });
}

} // extern "C"

// The page starts the show; nothing runs before it asks.
int main()
{
    return 0;
}
