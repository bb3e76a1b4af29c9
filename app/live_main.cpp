// tumblecrew-live: the show in a window, linked to a GNU Rocket editor. It draws
// what tumblecrew draws, through the same start-up; on top, the editor's keys
// reach the tracks at once, the editor and the window's keys move picture and
// sound together, a saved shader is rebuilt before the next frame, and nothing
// an author types ends it: a frame that throws is told once and the show goes
// on, "e" reaching 42 pauses, only Escape quits.
#include "app/entry.h"
#include "app/frame_guard.h"
#include "app/live_frames.h"
#include "app/live_options.h"
#include "app/live_transport.h"
#include "app/show_session.h"
#include "app/window.h"
#include "engine/core/log.h"
#include "engine/core/output_file.h"
#include "engine/shader_watch.h"
#include "timeline/editor_link.h"
#include "timeline/music.h"
#include "timeline/sync.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Escape as in the show; every other key goes to the transport.
void onLiveKey(GLFWwindow* handle, int key, int scancode, int action, int mods)
{
    Kovra::Window::onKey(handle, key, scancode, action, mods);
    auto* transport = static_cast<Kovra::LiveTransport*>(glfwGetWindowUserPointer(handle));
    if (transport != nullptr && action != GLFW_RELEASE)
        transport->keyPressed(key, mods, action == GLFW_REPEAT);
}

int runLive(const Kovra::LiveOptions& options, const Kovra::EditorAddress& editor)
{
    // A save killed before its rename (Remote Export, then the window closed
    // or the machine went down) left its new content beside the track: gone
    // now, so that nothing ships or is mistaken for a track.
    for (const std::string& name : Kovra::removeUnfinishedReplacements("./data/science"))
        Kovra::Log::instance().warning("Removed ./data/science/%s, what an interrupted save left.", name.c_str());
    Kovra::ShowSession session(
        {options.width, options.height, "Kovra live", Kovra::Screen::Windowed, Kovra::MusicClock::Live});
    Kovra::Window& window = Kovra::Window::instance();
    Kovra::LiveTransport transport(Kovra::Music::instance());
    Kovra::EditorLink link(editor, Kovra::SyncDevice::instance(), transport);
    transport.tellEditor(&link);
    glfwSetWindowUserPointer(window.handle(), &transport);
    glfwSetKeyCallback(window.handle(), &onLiveKey);

    Kovra::ShaderWatch shaders;
    Kovra::FrameGuard guard;
    Kovra::LiveFrames frames;
    double previous = glfwGetTime();
    while (!window.shouldClose()) {
        link.poll();
        transport.beforeFrame(session.ended());
        const std::optional<double> jump = transport.takeJump();
        double now = glfwGetTime();
        // Paused, the show's own clocks (particles, feedback tick) hold too: the
        // frame at the paused row is drawn again, and an edit shows in the next one.
        const double dt = now - previous;
        const bool drawn = guard.run([&] {
            shaders.reloadInto(session.show());
            if (frames.draw(session.show(), jump, transport.paused(), dt))
                now = glfwGetTime();
        });
        previous = now;
        if (drawn) {
            window.swapBuffers();
            window.pollEvents();
        } else {
            // The last good picture stays on screen; wait a frame's time rather than spin.
            glfwWaitEventsTimeout(1.0 / 60.0);
        }
    }
    glfwSetWindowUserPointer(window.handle(), nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Kovra::enterDataFolder();
    // An author reads the log while working, often through a pipe: a line at a time.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Kovra::LiveOptions options;
    Kovra::EditorAddress editor;
    try {
        options = Kovra::parseLiveOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(Kovra::liveUsage().c_str(), stdout);
            return 0;
        }
        editor = Kovra::resolveEditorAddress(options.host, options.port);
    } catch (const std::exception& error) { // OptionError, or a host that cannot be found
        std::fprintf(stderr, "tumblecrew-live: %s\n", error.what());
        return 2;
    }
    return Kovra::guardedMain([&] { return runLive(options, editor); });
}
