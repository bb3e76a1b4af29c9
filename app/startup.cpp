/*
 * Brings the engine up in one fixed sequence, with file decoding queued first so that it overlaps
 * the window's opening; the results stay in the singletons.
 */
#include "app/startup.h"

#include "app/window.h"
#include "engine/buffer.h"
#include "engine/gl_error_log.h"
#include "timeline/music.h"
#include "timeline/sync.h"

#include <GL/glew.h>

namespace Kovra {

void startEngine(const StartOptions& options)
{
    // Comes before any prefetch, so that decoding already allocates from the readied heap.
    settleStartUpHeap();
    // The files start-up reads are decoded while the window opens; each step
    // below still takes its own in the entry point's order.
    if (options.clock != MusicClock::Silent)
        Music::prefetch(kSoundtrackPath);
    if (options.prefetch != nullptr)
        options.prefetch();

    holdWindowLibraries();
    Window& window = Window::instance();
    if (options.screen == Screen::Hidden)
        window.openHidden(options.width, options.height, options.title);
    else
        window.open(options.width, options.height, options.title, options.screen == Screen::Fullscreen, true);
    // GLEW needs the context that opening the window made current, and the GL calls below need the
    // entry points it loads.
    window.initGlew();
    logGlErrors();
    VertexArray::instance().bind();
    SyncDevice::instance();
    Music& music = Music::instance();
    // Silent takes only the tempo, which is why nothing was prefetched for it.
    switch (options.clock) {
    case MusicClock::Live: music.load(kSoundtrackPath, kSoundtrackBpm); break;
    case MusicClock::Offline: music.loadOffline(kSoundtrackPath, kSoundtrackBpm); break;
    case MusicClock::Silent: music.startCallerClock(kSoundtrackBpm); break;
    }
    // GL starts with this test off; under GL_LESS a fragment at equal depth is rejected.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
}

} // namespace Kovra
