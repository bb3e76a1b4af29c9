/*
 * Logs a text once, then counts its repeats; whatever ends a run reports the count before the
 * state is reset.
 */
#include "engine/core/repeated_warning.h"

#include "engine/core/log.h"

namespace Kovra {

RepeatedWarning::~RepeatedWarning()
{
    tellRepeats();
}

void RepeatedWarning::say(const std::string& text)
{
    if (!last.empty() && text == last) {
        ++repeats;
        // Ten, a hundred, a thousand...: a run that goes on is seen to go on.
        uint64_t power = 10;
        // At 37 repeats power stops at 100 and nothing is said; at 100 the two match.
        while (power < repeats)
            power *= 10;
        if (repeats == power)
            tellRepeats();
        return;
    }
    // Comes before last is replaced, because the line quotes it.
    tellRepeats();
    last = text;
    repeats = 0;
    told = 0;
    Log::instance().warning("%s", text.c_str());
}

void RepeatedWarning::clear()
{
    tellRepeats();
    last.clear();
    repeats = 0;
    told = 0;
}

void RepeatedWarning::tellRepeats()
{
    if (repeats == told)
        return;
    // Gives the run's total, not the increase since told.
    Log::instance().warning("Said %llu more time%s: %s", static_cast<unsigned long long>(repeats), repeats == 1 ? "" : "s",
                            last.c_str());
    told = repeats;
}

} // namespace Kovra
