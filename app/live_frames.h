// The live build's frames: playing, one frame on by the wall clock's step;
// after a jump (the editor's row, a transport key, the loop going round), the
// warm-up that gives the picture its history and then the frame a run from
// the start at 60 frames a second draws at the new row; paused, the last frame
// again, with whatever was edited since, so the picture holds.
#pragma once

#include <optional>

namespace Kovra {

class Scene;

class LiveFrames {
public:
    // The rate of the run whose picture a jump shows.
    static constexpr int kFps = 60;

    // One frame into the window. jumpedTo: where the music was moved since the
    // last frame (seconds), if it was; the live sound waits for the warm-up
    // there, so the picture and the sound go on from the row together.
    // Returns whether a warm-up was drawn: the wall clock's step starts anew.
    bool draw(Scene& scene, std::optional<double> jumpedTo, bool paused, double dt);

private:
    bool drawn = false;
};

} // namespace Kovra
