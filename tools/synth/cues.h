// The cue sheet: every musical event the pictures sync to, one per line,
// "ROW EVENT [DETAIL...]", sorted by row.
#pragma once

#include "tools/synth/render.h"
#include "tools/synth/score.h"

#include <string>
#include <vector>

namespace Kovra::Synth {

struct Cue {
    int row = 0;
    std::string event; // section, drop, chord, impact, kick, riser-start, ...
    std::string detail; // a name, a note, a velocity; may be empty
};

// Events of the score, then the render's last audible row and the end.
std::vector<Cue> collectCues(const Score& score, const Rendered& rendered);

// The sheet as text, with a header that explains it.
std::string cueSheet(const Score& score, const Rendered& rendered);

} // namespace Kovra::Synth
