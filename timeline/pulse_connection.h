// A connection to a PulseAudio server (PipeWire's pulse server too), with a
// main loop thread of its own that runs the streams' callbacks. Shared by the
// sound output and the tools that record what the server plays.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <string>

namespace Kovra {

class PulseConnection {
public:
    PulseConnection() = default;
    // Stops the loop and disconnects. Streams are the owner's to disconnect
    // first (with the loop locked).
    ~PulseConnection();

    // Connects as clientName, never spawning a server, and starts the loop.
    // False with a reason if there is no server or it does not answer within
    // a few seconds. Call with the loop unlocked.
    bool open(const char* clientName, std::string& reason);

    // With the loop locked: waits until stream is ready; false with a reason
    // if it fails or the server does not answer within a few seconds.
    bool waitUntilReady(pa_stream* stream, std::string& reason);

    void lock() { pa_threaded_mainloop_lock(mainLoop); }
    void unlock() { pa_threaded_mainloop_unlock(mainLoop); }
    pa_context* context() const { return serverContext; }
    // The reason for the last failure the server reported.
    std::string lastError() const;

    // A stream's state callback that wakes whoever waits (userdata: this).
    static void wake(pa_stream*, void* self);

    // When a timing report was made, on the steady clock (reports carry the
    // wall-clock time).
    static int64_t steadyTimeOf(const pa_timing_info& report);

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

private:
    // With the loop locked: waits until done() or the deadline passes.
    template <typename Done>
    bool waitFor(Done done);

    pa_threaded_mainloop* mainLoop = nullptr;
    pa_context* serverContext = nullptr;
    bool timedOut = false;
};

} // namespace Kovra
