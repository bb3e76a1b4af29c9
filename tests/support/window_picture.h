// What the window shows, read back, and how far two such pictures are apart:
// for the tests that hold a frame drawn one way against the same frame drawn
// another way.
#pragma once

#include <GL/glew.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace Kovra::testing {

using Picture = std::vector<uint8_t>; // RGB rows, bottom row first

inline Picture readWindow(int width, int height)
{
    Picture pixels(static_cast<std::size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Peak signal to noise in dB; infinite for identical pictures.
inline double psnr(const Picture& a, const Picture& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += d * d;
    }
    if (sum == 0.0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

} // namespace Kovra::testing
