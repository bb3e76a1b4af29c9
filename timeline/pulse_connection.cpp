/*
 * Turns the callback-driven PulseAudio client API into blocking calls with a deadline. open
 * creates the loop and the context and starts the loop's thread; callbacks then signal the loop,
 * and waitFor, called with the loop locked, wakes and looks at the state again. A stream's owner
 * gets the same wait through waitUntilReady, with wake as the stream's state callback.
 */
#include "timeline/pulse_connection.h"

#include "timeline/heard_clock.h"

#include <ctime>

namespace Kovra {

namespace {

// A local server answers at once; one that does not within this is hung.
constexpr pa_usec_t kAnswerTime = 5 * PA_USEC_PER_SEC;

enum class Wait { pending, ready, failed };

} // namespace

PulseConnection::~PulseConnection()
{
    if (!mainLoop)
        return;
    lock();
    if (serverContext) {
        // Cleared first, so that disconnecting does not call back into the loop.
        pa_context_set_state_callback(serverContext, nullptr, nullptr);
        pa_context_disconnect(serverContext);
        pa_context_unref(serverContext);
    }
    unlock();
    // Stopping joins the loop's thread, which needs the lock to finish, so the lock must be
    // released by now.
    pa_threaded_mainloop_stop(mainLoop);
    pa_threaded_mainloop_free(mainLoop);
}

template <typename Done>
bool PulseConnection::waitFor(Done done)
{
    timedOut = false;
    pa_time_event* deadline = pa_context_rttime_new(
        serverContext, pa_rtclock_now() + kAnswerTime,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
            auto& connection = *static_cast<PulseConnection*>(self);
            connection.timedOut = true;
            pa_threaded_mainloop_signal(connection.mainLoop, 0);
        },
        this);
    Wait state;
    // The wait gives up the lock while it sleeps, and a signal may come from any callback, hence
    // the loop. done() is asked before timedOut, so an answer that arrives together with the
    // deadline still counts.
    while ((state = done()) == Wait::pending && !timedOut)
        pa_threaded_mainloop_wait(mainLoop);
    pa_threaded_mainloop_get_api(mainLoop)->time_free(deadline);
    return state == Wait::ready;
}

bool PulseConnection::open(const char* clientName, std::string& reason)
{
    mainLoop = pa_threaded_mainloop_new();
    if (!mainLoop) {
        reason = "cannot make a main loop";
        return false;
    }
    lock();
    serverContext = pa_context_new(pa_threaded_mainloop_get_api(mainLoop), clientName);
    bool ready = serverContext != nullptr;
    if (ready) {
        pa_context_set_state_callback(
            serverContext, [](pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
            mainLoop);
        // The loop's thread starts while the lock is held, so it runs no callback until waitFor
        // sleeps. A failure leaves loop and context to the destructor.
        ready = pa_context_connect(serverContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
            && pa_threaded_mainloop_start(mainLoop) >= 0 && waitFor([this] {
                   const pa_context_state_t state = pa_context_get_state(serverContext);
                   return state == PA_CONTEXT_READY ? Wait::ready : PA_CONTEXT_IS_GOOD(state) ? Wait::pending : Wait::failed;
               });
    }
    if (!ready)
        reason = timedOut ? "the server did not answer" : lastError();
    unlock();
    return ready;
}

bool PulseConnection::waitUntilReady(pa_stream* stream, std::string& reason)
{
    const bool ready = waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY ? Wait::ready : PA_STREAM_IS_GOOD(state) ? Wait::pending : Wait::failed;
    });
    if (!ready)
        reason = timedOut ? "the server did not start the stream" : lastError();
    return ready;
}

std::string PulseConnection::lastError() const
{
    return serverContext ? pa_strerror(pa_context_errno(serverContext)) : "no connection";
}

void PulseConnection::wake(pa_stream*, void* self)
{
    pa_threaded_mainloop_signal(static_cast<PulseConnection*>(self)->mainLoop, 0);
}

int64_t PulseConnection::steadyTimeOf(const pa_timing_info& report)
{
    const int64_t now = HeardClock::steadyNanoseconds();
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // The nanosecond part may be negative: 10.000 s against a report of 9.999 s gives 1 s - 999 ms
    // = 1 ms.
    const int64_t age = (int64_t(wall.tv_sec) - int64_t(report.timestamp.tv_sec)) * 1'000'000'000
        + (int64_t(wall.tv_nsec) - int64_t(report.timestamp.tv_usec) * 1000);
    return now - age;
}

} // namespace Kovra
