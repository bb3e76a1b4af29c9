// A frame probe for callgrind: collection on for the steps that `name` names,
// off for the others, and a dump named prefix + the step's name at the end of
// each counted step. The work queued before each switch is finished first, so
// it lands on its own step. Collection and dumps reach the calling thread
// alone: with llvmpipe's rasterizer on threads of its own this counts the main
// thread's share, with none (LP_NUM_THREADS=0) the whole frame.
#pragma once

#include "show/show.h"

#include <GL/glew.h>
#include <valgrind/callgrind.h>

#include <string>
#include <utility>

namespace Kovra::bench {

class CallgrindSteps final : public Drovik::FrameProbe {
public:
    // naming: the step's name, or null for a step not counted.
    CallgrindSteps(const char* (*naming)(Drovik::FrameStep), std::string dumpPrefix)
        : name(naming)
        , prefix(std::move(dumpPrefix))
    {
    }
    void stepBegins(Drovik::FrameStep step) override { switchTo(name(step)); }
    void frameEnds() override { switchTo(nullptr); }

private:
    void switchTo(const char* step)
    {
        if (step == nullptr && current == nullptr)
            return;
        glFinish();
        if (current != nullptr) {
            const std::string dump = prefix + current;
            CALLGRIND_DUMP_STATS_AT(dump.c_str());
        }
        if ((step == nullptr) != (current == nullptr))
            CALLGRIND_TOGGLE_COLLECT;
        current = step;
    }

    const char* (*name)(Drovik::FrameStep);
    std::string prefix;
    const char* current = nullptr;
};

} // namespace Kovra::bench
