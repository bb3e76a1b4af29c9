/*
 * Moves the shared music before drawing, so the scene's update sees the new position.
 */
#include "app/frame_at.h"

#include "app/frame_loop.h"
#include "timeline/music.h"

namespace Kovra {

void drawFrameAt(Scene& scene, double seconds, double dt)
{
    Music::instance().setPosition(seconds);
    drawFrame(scene, dt);
}

} // namespace Kovra
