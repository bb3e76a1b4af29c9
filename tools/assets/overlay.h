// The overlay atlas: two 16:9 panels stacked, the title card on top and the
// credits below. Three channels meant to be added to the picture: black is
// transparent, so everything outside the graphics is exactly 0.
#pragma once

#include "tools/assets/raster.h"

namespace Kovra::Assets {

// width x height with height = 2 x (width * 9 / 16).
Image makeOverlay(int width, int height);

} // namespace Kovra::Assets
