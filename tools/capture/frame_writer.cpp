/*
 * Runs a sink on a worker thread fed from a fixed set of buffers. A buffer's index moves from the
 * free queue to next(), through submit() into the pending queue, and back once written. One mutex
 * guards the queues and flags, and one condition variable wakes both sides. An exception in the
 * worker is stored and rethrown to the caller by next(), submit() or finish().
 */
#include "tools/capture/frame_writer.h"

#include <algorithm>
#include <cstring>

namespace Kovra::capture {

// Swaps rows from both ends until they meet: with 5 rows, 0 and 4, then 1 and 3, while row 2
// stays.
void turnUpright(Frame& frame)
{
    const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
    std::vector<uint8_t> spare(row);
    uint8_t* top = frame.rgba.data();
    uint8_t* bottom = frame.rgba.data() + (static_cast<std::size_t>(frame.height) - 1) * row;
    for (; top < bottom; top += row, bottom -= row) {
        std::memcpy(spare.data(), top, row);
        std::memcpy(top, bottom, row);
        std::memcpy(bottom, spare.data(), row);
    }
}

FrameWriter::FrameWriter(std::unique_ptr<FrameSink> frameSink, int depth)
    : sink(std::move(frameSink))
    , buffers(static_cast<std::size_t>(std::max(1, depth)) + 1)
{
    // One buffer more than may wait: the one the renderer fills meanwhile.
    for (std::size_t i = 0; i < buffers.size(); ++i)
        free.push_back(i);
    // Started last, when the queue of free buffers is already filled.
    thread = std::thread([this] { work(); });
}

FrameWriter::~FrameWriter()
{
    if (!finished) {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set before stop(), so the worker leaves after the frame in hand instead of writing
            // out the rest.
            dropping = true;
        }
        stop();
    }
}

void FrameWriter::rethrowFailure()
{
    if (failure)
        std::rethrow_exception(failure);
}

Frame& FrameWriter::next()
{
    std::unique_lock<std::mutex> guard(lock);
    if (haveFilling) // the last one was not handed over: fill it again
        return buffers[filling];
    // A failed worker frees no more buffers, so a failure must end the wait too.
    changed.wait(guard, [this] { return !free.empty() || failure; });
    rethrowFailure();
    filling = free.front();
    free.pop_front();
    haveFilling = true;
    return buffers[filling];
}

void FrameWriter::submit(int64_t index, bool bottomUp)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        rethrowFailure();
        if (!haveFilling)
            return;
        pending.push_back({index, filling, bottomUp});
        haveFilling = false;
    }
    changed.notify_all();
}

void FrameWriter::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

void FrameWriter::finish()
{
    stop();
    // Set before the rethrow, so the destructor does not stop the worker again.
    finished = true;
    rethrowFailure();
    sink->finish();
}

void FrameWriter::work()
{
    while (true) {
        Pending job{};
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return !pending.empty() || closing; });
            // Closing alone does not end the loop: waiting frames are written first unless they
            // are to be dropped.
            if (pending.empty() || dropping)
                return;
            job = pending.front();
            pending.pop_front();
        }
        try {
            // This buffer is in neither queue now, so the slow work runs without the lock.
            Frame& frame = buffers[job.buffer];
            if (job.bottomUp)
                turnUpright(frame);
            sink->write(job.index, frame);
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            failure = std::current_exception();
            changed.notify_all();
            return;
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            free.push_back(job.buffer);
        }
        changed.notify_all();
    }
}

} // namespace Kovra::capture
