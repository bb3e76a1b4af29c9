// Tumblecrew in a browser. The page (index.html) is the setup dialog: its
// "Demo" calls kovraStartShow with the chosen size, and the show draws one
// frame per animation frame of the page until "e" reaches 42, Escape is
// pressed or the page leaves fullscreen (kovraEndShow); then the page gets its
// panel back. A page asked for a still (kovraRenderStill) renders, silently,
// the frames the capture tool would and leaves the last on the canvas.
//
// Started live (the page's ?live), the run is the live build's: linked to the
// GNU Rocket editor's WebSocket, its transport keys on the page, a frame that
// throws told once and the show drawn on, "e" reaching 42 pausing; the
// editor's Remote Export offers the tracks as a download.
#include "app/command_line.h"
#include "app/entry.h"
#include "app/frame_at.h"
#include "app/frame_guard.h"
#include "app/frame_loop.h"
#include "app/live_frames.h"
#include "app/live_transport.h"
#include "app/show_session.h"
#include "app/startup.h"
#include "app/window.h"
#include "engine/core/log.h"
#include "show/show.h"
#include "timeline/editor_link.h"
#include "timeline/end_of_show.h"
#include "timeline/music.h"
#include "timeline/sync.h"
#include "web/still.h"
#include "web/track_archive.h"

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace {

// The page's side of a run: it shows the panel again, with a reason when the show failed.
EM_JS(void, tellPageShowEnded, (int failed), { if (Module.kovraPage) Module.kovraPage.showEnded(failed != 0); });
EM_JS(void, tellPageFrameDrawn, (), { if (Module.kovraPage) Module.kovraPage.frameDrawn(); });
// The tracks the editor exported, for the page to offer as a file (it copies the bytes).
EM_JS(void, offerPageFile, (const char* name, const unsigned char* bytes, int size), {
    if (Module.kovraPage)
        Module.kovraPage.offerFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});

constexpr uint16_t kEditorWebSocketPort = 1339;
constexpr const char* kTracksArchive = "tumblecrew-tracks.tar";

// "" for the editor on this machine, else "HOST:PORT" ("[::1]:1339" for IPv6).
Kovra::EditorAddress editorAt(const std::string& place)
{
    if (place.empty())
        return Kovra::resolveEditorAddress("127.0.0.1", kEditorWebSocketPort);
    const std::size_t colon = place.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw Kovra::OptionError("live=" + place + ": give the editor's place as HOST:PORT");
    std::string host = place.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const int port = Kovra::parseWholeNumber("live", place.substr(colon + 1), 65535);
    return Kovra::resolveEditorAddress(host, uint16_t(port));
}

void offerTracks(Kovra::SyncDevice& device)
{
    const std::vector<uint8_t> archive = Kovra::web::trackArchive(device, std::time(nullptr));
    offerPageFile(kTracksArchive, archive.data(), int(archive.size()));
    Kovra::Log::instance().debug("Saved the tracks: %zu track files offered as %s, to unpack into data/science.",
                                 device.trackCount(), kTracksArchive);
}

// The live build's part of a run: the editor's link, the transport it and the keys move.
struct Live {
    explicit Live(Kovra::EditorAddress editor)
        : transport(Kovra::Music::instance())
        , link(std::move(editor), Kovra::SyncDevice::instance(), transport)
    {
        transport.tellEditor(&link);
        link.saveTracksWith([](Kovra::SyncDevice& device) {
            try {
                offerTracks(device);
            } catch (const std::exception& failure) {
                Kovra::Log::instance().warning("The tracks were not saved: %s", failure.what());
            }
        });
    }

    Kovra::LiveTransport transport;
    Kovra::EditorLink link;
    Kovra::FrameGuard guard;
    Kovra::LiveFrames frames;
};

// Escape as in the show; every other key goes to the live transport.
void onLiveKey(GLFWwindow* handle, int key, int scancode, int action, int mods)
{
    Kovra::Window::onKey(handle, key, scancode, action, mods);
    auto* transport = static_cast<Kovra::LiveTransport*>(glfwGetWindowUserPointer(handle));
    if (transport != nullptr && action != GLFW_RELEASE)
        transport->keyPressed(key, mods, action == GLFW_REPEAT);
}

// One run of the show, from "Demo" to its end. The engine (window, music,
// sync device) is started by the first and kept for the next.
struct Run {
    std::unique_ptr<Drovik::Tumblecrew> show;
    std::optional<Kovra::SyncTrack> end;
    std::unique_ptr<Live> live; // linked to the editor; none for the plain show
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
    if (current.live) {
        GLFWwindow* handle = Kovra::Window::instance().handle();
        glfwSetWindowUserPointer(handle, nullptr);
        glfwSetKeyCallback(handle, &Kovra::Window::onKey);
        current.live.reset(); // the editor sees the page go
    }
    current.show.reset(); // its GL objects go while the context is there
    current.end.reset();
    Kovra::Music::instance().pause(true);
    glfwSetWindowShouldClose(Kovra::Window::instance().handle(), GLFW_FALSE);
    tellPageShowEnded(failed ? 1 : 0);
}

// A frame of the live run: the editor's news first, then the frame, which may
// fail without ending anything. Only Escape (or leaving fullscreen) ends it.
bool drawLiveFrame(Run& current)
{
    Kovra::Window& window = Kovra::Window::instance();
    Live& live = *current.live;
    live.link.poll();
    live.transport.beforeFrame(Kovra::isEndOfShow(current.end->value()));
    const std::optional<double> jump = live.transport.takeJump();
    double now = glfwGetTime();
    // As in the desktop's live build: after a jump, the picture a run from the
    // start shows at the new row; paused, that frame again with the edits since.
    const bool drawn = live.guard.run([&] {
        if (live.frames.draw(*current.show, jump, live.transport.paused(), now - current.previous))
            now = glfwGetTime();
    });
    current.previous = now;
    if (drawn)
        window.swapBuffers();
    window.pollEvents();
    return drawn;
}

void drawOneFrame()
{
    Run& current = run();
    Kovra::Window& window = Kovra::Window::instance();
    if (current.live) {
        if (current.endAsked || window.shouldClose()) {
            finishRun(false);
            return;
        }
        bool drawn = false;
        if (Kovra::guardedMain([&] { drawn = drawLiveFrame(current); return 0; }) != 0) {
            finishRun(true);
            return;
        }
        if (drawn)
            tellPageFrameDrawn();
        return;
    }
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

int startRun(int width, int height, const char* live)
{
    // A place the page cannot connect to is refused before anything starts.
    std::optional<Kovra::EditorAddress> editor;
    if (live != nullptr)
        editor = editorAt(live);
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
    if (editor) {
        current.live = std::make_unique<Live>(std::move(*editor));
        glfwSetWindowUserPointer(window.handle(), &current.live->transport);
        glfwSetKeyCallback(window.handle(), &onLiveKey);
    }
    current.previous = glfwGetTime();
    return 0;
}

} // namespace

extern "C" {

// "Demo": 0 when the show runs (the page hears of its end), 1 when it could
// not start (the reason is the last ERROR line printed). live: null for the
// show alone, else where the editor is ("" for this machine's, or HOST:PORT).
EMSCRIPTEN_KEEPALIVE int kovraStartShow(int width, int height, const char* live)
{
    if (run().show)
        return 0;
    const int status = Kovra::guardedMain([&] { return startRun(width, height, live); });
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
