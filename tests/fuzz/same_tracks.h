// A round trip through a writer must give back the tracks it was given, bit for bit.
#pragma once

#include "tools/track/timeline_text.h"

#include <bit>
#include <cstdint>
#include <cstdlib>

inline void abortUnlessSameTracks(const Kovra::tracktool::Timeline& a, const Kovra::tracktool::Timeline& b)
{
    if (a.tracks.size() != b.tracks.size())
        std::abort();
    for (std::size_t t = 0; t < a.tracks.size(); ++t) {
        const auto& x = a.tracks[t];
        const auto& y = b.tracks[t];
        if (x.name != y.name || x.keys.size() != y.keys.size())
            std::abort();
        for (std::size_t k = 0; k < x.keys.size(); ++k)
            if (x.keys[k].row != y.keys[k].row || x.keys[k].type != y.keys[k].type ||
                std::bit_cast<uint32_t>(x.keys[k].value) != std::bit_cast<uint32_t>(y.keys[k].value))
                std::abort();
    }
}
