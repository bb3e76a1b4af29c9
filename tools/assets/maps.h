// The show's image generators, each painting a float image at a given size.
#pragma once

#include "tools/assets/raster.h"

namespace Kovra::Assets {

// Equirectangular studio environment (width = 2 x height), 3 channels. Column x
// is the azimuth theta = ((x + 0.5) / width * 2 - 1) * pi around the y axis,
// row y the elevation phi = (0.5 - (y + 0.5) / height) * pi, top row straight up;
// the direction is (cos phi cos theta, sin phi, cos phi sin theta).
Image makeEnvironment(int width, int height);

// Tileable grey detail/displacement map, 1 channel in [0, 1].
Image makeDisplacement(int size);

// Particle sprite, 4 channels, for (source alpha, one) blending: colour times
// alpha is the glow; both fall to exactly 0 before the edges.
Image makeSprite(int size);

} // namespace Kovra::Assets
