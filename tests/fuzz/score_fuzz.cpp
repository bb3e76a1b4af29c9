// The soundtrack's score text.
#include "tools/synth/score.h"

// Runs the score parser on arbitrary bytes; a ScoreError is an accepted outcome, while any other
// exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    try {
        (void)Kovra::Synth::parseScore(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.score");
    } catch (const Kovra::Synth::ScoreError&) {
    }
    return 0;
}
