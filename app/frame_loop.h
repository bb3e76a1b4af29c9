// The frame loop: one iteration per displayed frame, paced by the buffer swap.
#pragma once

namespace Kovra {

class Scene;
class Window;

// The show ends when the end-of-show track rounds (halves away from zero) to 42.
// NaN never compares equal, so it never ends the show.
bool isEndOfShow(double endTrackValue);

// One frame's drawing, shared by the live show and the offline capture:
// clear colour and depth, advance the scene by dt seconds, render it.
void drawFrame(Scene& scene, double dt);

} // namespace Kovra
