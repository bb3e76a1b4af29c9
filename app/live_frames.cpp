#include "app/live_frames.h"

#include "app/frame_at.h"
#include "app/frame_loop.h"
#include "engine/buffer.h"
#include "timeline/music.h"

#include <GL/glew.h>

namespace Kovra {

namespace {

// The sound held while the picture warms up, and let go however that ends.
class SoundWaits {
public:
    explicit SoundWaits(bool soundPlays)
        : playing(soundPlays)
    {
        if (playing)
            Music::instance().pause(true);
    }
    ~SoundWaits()
    {
        if (playing)
            Music::instance().pause(false);
    }
    SoundWaits(const SoundWaits&) = delete;
    SoundWaits& operator=(const SoundWaits&) = delete;

private:
    bool playing;
};

} // namespace

bool LiveFrames::draw(Scene& scene, std::optional<double> jumpedTo, bool paused, double dt)
{
    if (jumpedTo) {
        // Held in the warm-up, the music's clock stays at the row it was moved to.
        const SoundWaits waits(!paused);
        const FrameGrid grid{kFps};
        enterMoment(scene, grid, frameNearest(*jumpedTo, kFps), std::nullopt);
        drawFrame(scene, grid.step());
        drawn = true;
        return true;
    }
    if (paused && drawn) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.rewindFrame();
        scene.render();
        return false;
    }
    drawFrame(scene, paused ? 0.0 : dt);
    drawn = true;
    return false;
}

} // namespace Kovra
