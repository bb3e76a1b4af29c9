// `kovra-track build`: one .track file per timeline track, written only when
// its bytes change, so the committed output stays untouched by a no-op rebuild.
#pragma once

#include "tools/track/timeline_text.h"

#include <string>
#include <vector>

namespace Kovra::tracktool {

struct BuildResult {
    int written = 0;
    int unchanged = 0;
    std::vector<std::string> stale; // sync_*.track files in the folder that no track produces
};

// Writes outDir + "/sync_" + name + ".track" for every track. Throws
// TimelineError when a file cannot be written or a name cannot be a file name.
BuildResult buildTracks(const Timeline& timeline, const std::string& outDir);

} // namespace Kovra::tracktool
