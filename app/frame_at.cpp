/*
 * Draws the scene at chosen music positions and prepares it to start in the middle of a run.
 * enterMoment gets the warm-up length from warmupFrames, seeds the scene that far back, then draws
 * forward with the music held at each frame's time. It stops short of the target frame, which the
 * caller draws.
 */
#include "app/frame_at.h"

#include "app/frame_loop.h"
#include "engine/buffer.h"
#include "timeline/music.h"

#include <algorithm>
#include <cmath>

namespace Kovra {

namespace {

// The held position goes back to the clock however the warm-up ends.
class HeldMusic {
public:
    HeldMusic() = default;
    ~HeldMusic() { Music::instance().releasePosition(); }
    HeldMusic(const HeldMusic&) = delete;
    HeldMusic& operator=(const HeldMusic&) = delete;
};

} // namespace

void drawFrameAt(Scene& scene, double seconds, double dt)
{
    Music::instance().setPosition(seconds);
    drawFrame(scene, dt);
}

double frameSeconds(int64_t frame, int fps)
{
    // As a capture's plan from 0 times it: frame / fps, not frame * (1 / fps).
    return 0.0 + static_cast<double>(frame) / fps;
}

int64_t frameNearest(double seconds, int fps)
{
    // Written as a negation so that NaN also gives frame 0 and never reaches llround.
    if (!(seconds > 0.0))
        return 0;
    return std::llround(seconds * fps);
}

int64_t warmupFrames(const Scene& scene, int64_t first, int fps, std::optional<double> warmupSeconds)
{
    if (first <= 0)
        return 0;
    const double step = 1.0 / fps;
    if (!warmupSeconds)
        return std::clamp<int64_t>(scene.historyFrames(first, step), 0, first);
    // The 1e-9 keeps rounding noise from adding a frame: 6.0000000000001 becomes 6, while 6.6
    // still becomes 7.
    const double frames = std::ceil(std::max(*warmupSeconds, 0.0) * fps - 1e-9);
    // Compared as doubles before the cast, so a huge request is cut to first instead of
    // overflowing int64_t.
    return frames >= static_cast<double>(first) ? first : static_cast<int64_t>(frames);
}

int64_t enterMoment(Scene& scene, const FrameGrid& grid, int64_t first, std::optional<double> warmupSeconds,
                    void (*warmedUp)(int64_t done, int64_t total, void* context), void* context)
{
    const double step = grid.step();
    const int64_t warmup = warmupFrames(scene, first, grid.fps, warmupSeconds);
    const int64_t start = first - warmup;
    scene.seedMoment(start, step);
    HeldMusic held;
    Music& music = Music::instance();
    // With first 100 and a warm-up of 30, this draws frames 70 to 99 and reports 1 to 30.
    for (int64_t frame = start; frame < first; ++frame) {
        music.holdPosition(grid.seconds(frame));
        drawFrame(scene, step);
        if (warmedUp != nullptr)
            warmedUp(frame - start + 1, warmup, context);
    }
    return warmup;
}

} // namespace Kovra
