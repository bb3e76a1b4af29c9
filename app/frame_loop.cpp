#include "app/frame_loop.h"

#include "engine/buffer.h"

#include <GL/glew.h>

#include <cmath>

namespace Kovra {

bool isEndOfShow(double endTrackValue)
{
    return std::round(endTrackValue) == 42.0;
}

void drawFrame(Scene& scene, double dt)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.update(dt);
    scene.render();
}

} // namespace Kovra
