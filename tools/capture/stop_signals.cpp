#include "tools/capture/stop_signals.h"

namespace Kovra::capture {

namespace {

volatile std::sig_atomic_t stopAsked = 0;

extern "C" void askToStop(int)
{
    stopAsked = 1;
}

} // namespace

StopSignals::StopSignals()
    : previousInterrupt(std::signal(SIGINT, askToStop))
    , previousTerminate(std::signal(SIGTERM, askToStop))
{
    // Nested (a run inside a run): the outer one's request stands.
    if (previousInterrupt != askToStop)
        stopAsked = 0;
}

StopSignals::~StopSignals()
{
    std::signal(SIGINT, previousInterrupt);
    std::signal(SIGTERM, previousTerminate);
}

bool StopSignals::asked()
{
    return stopAsked != 0;
}

} // namespace Kovra::capture
