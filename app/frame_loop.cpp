/*
 * Clears first, so whatever update or render draws stays in the frame.
 */
#include "app/frame_loop.h"

#include "engine/buffer.h"

#include <GL/glew.h>

namespace Kovra {

void drawFrame(Scene& scene, double dt)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.update(dt);
    scene.render();
}

} // namespace Kovra
