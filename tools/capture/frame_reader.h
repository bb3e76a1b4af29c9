// Reads finished frames back from the window's back buffer through two pixel
// buffers in turn: frame n is copied on the GPU side while frame n-1 is mapped,
// so the renderer does not wait for its own read-back.
#pragma once

#include "engine/buffer.h"
#include "tools/capture/frame_sink.h"

#include <array>

namespace Kovra::capture {

class FrameReader {
public:
    FrameReader(int width, int height);

    // Starts the copy of the frame just rendered (before the buffer swap).
    void request();
    // Takes the oldest requested frame as GL holds it, bottom row first (the
    // writer's thread turns it upright). False when none is pending.
    bool collect(Frame& frame);

private:
    int width;
    int height;
    std::array<BufferObject, 2> buffers;
    int requested = 0; // frames requested so far
    int collected = 0; // frames collected so far
};

} // namespace Kovra::capture
