// SIGINT and SIGTERM (Ctrl+C, a scheduler's cancel, a session's end) for the
// length of a capture: they only ask, and the capture stops between frames, so
// that it ends through its destructors: the encoder waited for, the parts and
// partial files removed, the processes it started ended with it.
#pragma once

#include <csignal>

namespace Kovra::capture {

class StopSignals {
public:
    StopSignals();
    ~StopSignals(); // the handlers before it back
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop was asked since the first StopSignals of those alive.
    static bool asked();

private:
    void (*previousInterrupt)(int) = nullptr;
    void (*previousTerminate)(int) = nullptr;
};

} // namespace Kovra::capture
