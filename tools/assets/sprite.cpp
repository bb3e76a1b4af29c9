#include "tools/assets/maps.h"
#include "tools/assets/noise.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Kovra::Assets {

Image makeSprite(int size)
{
    if (size < 8)
        throw std::invalid_argument("sprite too small");
    Image image(size, size, 4);
    const float half = static_cast<float>(size) * 0.5f;
    const Rgb core{1.0f, 1.0f, 1.0f}, glowTint{0.70f, 0.84f, 1.0f}, ringTint{0.55f, 0.78f, 1.0f};
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            // Radius 1 at the middle of each edge.
            const float x = (static_cast<float>(px) + 0.5f - half) / half;
            const float y = (static_cast<float>(py) + 0.5f - half) / half;
            const float r = std::hypot(x, y);

            const float hot = std::exp(-(r / 0.06f) * (r / 0.06f));
            const float glow = std::exp(-(r / 0.22f) * (r / 0.22f)) * 0.55f + 0.10f / (1.0f + (r / 0.08f) * (r / 0.08f));
            const float ring = std::exp(-((r - 0.56f) / 0.035f) * ((r - 0.56f) / 0.035f)) * 0.11f;
            // Thin cross flare along both axes, fading out along its length.
            const float along = std::max(0.0f, 1.0f - r / 0.95f);
            const float flare = (std::exp(-(y / 0.012f) * (y / 0.012f)) + std::exp(-(x / 0.012f) * (x / 0.012f)))
                                * along * along * 0.45f;

            // Everything reaches exactly zero before the edge.
            const float window = smoothstep(0.97f, 0.70f, r);
            const float intensity = std::min(1.0f, (hot + glow + ring + flare) * window);
            const Rgb c = core * hot + glowTint * (glow + flare) + ringTint * ring;
            const float total = hot + glow + flare + ring;
            const Rgb tint = total > 0.0f ? c * (1.0f / total) : Rgb{};
            // Drawn with (source alpha, one) blending, colour times alpha is what
            // shows: split the glow evenly between the two.
            const float a = std::sqrt(intensity);
            image.at(px, py, 0) = tint.r * a;
            image.at(px, py, 1) = tint.g * a;
            image.at(px, py, 2) = tint.b * a;
            image.at(px, py, 3) = a;
        }
    }
    return image;
}

} // namespace Kovra::Assets
