// A frame at a chosen music position, for tests and offline rendering: the
// music runs on its caller-set clock (Music::startCallerClock or
// Music::loadOffline), so every track read and the spectrum of the frame see
// exactly that position. The scene itself never knows which clock runs.
#pragma once

namespace Kovra {

class Scene;

// Sets the music position to seconds, then draws the frame as the live loop
// does (clear, update by dt, render).
void drawFrameAt(Scene& scene, double seconds, double dt);

} // namespace Kovra
