#include "tools/assets/maps.h"
#include "tools/assets/noise.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace Kovra::Assets {

Image makeDisplacement(int size)
{
    if (size < 8)
        throw std::invalid_argument("displacement map too small");
    // Every layer repeats a whole number of times across the map, so the map tiles.
    std::vector<float> h(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            const float x = (static_cast<float>(px) + 0.5f) / static_cast<float>(size);
            const float y = (static_cast<float>(py) + 0.5f) / static_cast<float>(size);

            // Large plates separated by grooves, a finer cracked layer inside them.
            const CellDistances big = periodicCells(x * 5.0f, y * 5.0f, 5, 11u);
            const float plates = smoothstep(0.0f, 0.14f, big.f2 - big.f1);
            const float dome = 1.0f - std::min(1.0f, big.f1 * 1.1f);
            const CellDistances small = periodicCells(x * 17.0f, y * 17.0f, 17, 23u);
            const float cracks = smoothstep(0.0f, 0.06f, small.f2 - small.f1);

            // Ridged fractal for sharp, flowing detail.
            float ridged = 0.0f, amplitude = 0.5f, norm = 0.0f;
            for (int octave = 0; octave < 6; ++octave) {
                const int period = 3 << octave;
                const float n = periodicGradient(x * static_cast<float>(period), y * static_cast<float>(period),
                                                 period, 101u + static_cast<std::uint32_t>(octave));
                const float r = 1.0f - std::abs(n);
                ridged += r * r * amplitude;
                norm += amplitude;
                amplitude *= 0.55f;
            }
            ridged /= norm;

            h[static_cast<std::size_t>(py * size + px)]
                = plates * (0.40f + 0.25f * dome) * (0.85f + 0.15f * cracks) + 0.55f * ridged * (0.6f + 0.4f * plates);
        }
    }
    // Stretch to the full range, leaving a little headroom at both ends.
    const auto [lo, hi] = std::minmax_element(h.begin(), h.end());
    const float low = *lo, span = std::max(*hi - *lo, 1e-6f);
    Image image(size, size, 1);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px)
            image.at(px, py, 0) = 0.02f + 0.96f * (h[static_cast<std::size_t>(py * size + px)] - low) / span;
    return image;
}

} // namespace Kovra::Assets
