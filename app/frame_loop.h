// The frame loop: one iteration per displayed frame, paced by the buffer swap.
#pragma once

namespace Kovra {

class Scene;

// One frame's drawing, shared by the live show and the offline capture:
// clear colour and depth, advance the scene by dt seconds, render it.
void drawFrame(Scene& scene, double dt);

} // namespace Kovra
