// Every track name the program opens: the show's table, the camera's twelve
// and the end-of-show track.
#pragma once

#include "tools/track/track_check.h"

#include <vector>

namespace Kovra::tracktool {

std::vector<KnownTrack> knownTracks();

} // namespace Kovra::tracktool
