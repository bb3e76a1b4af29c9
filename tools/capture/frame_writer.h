// Hands frames to a sink on a thread of its own, so that the renderer goes
// on with the next frame while the last one is turned upright and written.
// A few frame buffers go round between the two: when the writer falls
// behind, the renderer waits for a free one rather than piling up frames.
#pragma once

#include "tools/capture/frame_sink.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Kovra::capture {

class FrameWriter {
public:
    // depth: the frames that may wait for the writer, at least 1.
    FrameWriter(std::unique_ptr<FrameSink> sink, int depth);
    // Unless finished: drops the waiting frames and abandons the sink (which
    // removes what it had written).
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // A buffer to fill with the next frame; waits while all are taken.
    // Rethrows what stopped the writer.
    Frame& next();
    // Hands the buffer from next() to the writer as frame `index`. A frame
    // read bottom row first (bottomUp) is turned upright on the writer's thread.
    void submit(int64_t index, bool bottomUp);
    // Writes what waits, then completes the sink. Rethrows what stopped the writer.
    void finish();

private:
    void work();
    void stop();
    void rethrowFailure();

    struct Pending {
        int64_t index;
        std::size_t buffer;
        bool bottomUp;
    };

    std::unique_ptr<FrameSink> sink;
    std::vector<Frame> buffers;
    std::deque<std::size_t> free;
    std::deque<Pending> pending;
    std::size_t filling = 0;
    bool haveFilling = false;
    bool closing = false;
    bool dropping = false;
    bool finished = false;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};

// Reverses the order of the rows of frame in place.
void turnUpright(Frame& frame);

} // namespace Kovra::capture
