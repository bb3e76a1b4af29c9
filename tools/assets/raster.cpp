/*
 * Turns painted float pixels into PNG bytes and hands finished bytes to the engine's file writer.
 * Drawing goes through one path: a rectangle is split into per-pixel coverages, and each pixel is
 * mixed by the same blend, which also does the clipping. Quantising leaves the float image
 * unchanged and returns tightly packed bytes in the row order that the PNG encoder expects.
 */
#include "tools/assets/raster.h"

#include "engine/core/output_file.h"
#include "tools/assets/noise.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace Kovra::Assets {

Image::Image(int width, int height, int channels)
    : w(width), h(height), c(channels)
{
    // Checked before the casts below, where a negative size would wrap to a huge unsigned one.
    if (width <= 0 || height <= 0 || channels < 1 || channels > 4)
        throw std::invalid_argument("image size and channel count must be positive (at most 4 channels)");
    px.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels),
              0.0f);
}

void Image::blend(int x, int y, Rgb colour, float alpha)
{
    if (x < 0 || y < 0 || x >= w || y >= h || alpha <= 0.0f)
        return;
    alpha = std::min(alpha, 1.0f);
    const float src[3] = {colour.r, colour.g, colour.b};
    // A grey image takes only the red component; a fourth channel is handled apart, as coverage.
    for (int k = 0; k < std::min(c, 3); ++k) {
        float& dst = at(x, y, k);
        dst = dst * (1.0f - alpha) + src[k] * alpha;
    }
    if (c == 4) {
        // Coverage builds up towards 1 without passing it: two blends at 0.5 give 0.5, then 0.75.
        float& a = at(x, y, 3);
        a = a + alpha * (1.0f - a);
    }
}

void Image::fillRect(float x0, float y0, float x1, float y1, Rgb colour, float alpha)
{
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    // The right edge is exclusive: x1 = 5.0 ends at pixel 4, x1 = 5.2 at pixel 5.
    const int ix1 = std::min(w - 1, static_cast<int>(std::ceil(x1)) - 1);
    const int iy1 = std::min(h - 1, static_cast<int>(std::ceil(y1)) - 1);
    for (int y = iy0; y <= iy1; ++y) {
        const float cy = std::min(y1, y + 1.0f) - std::max(y0, static_cast<float>(y));
        for (int x = ix0; x <= ix1; ++x) {
            // Overlap of the pixel with the span: from 1.25 to 3.5, pixels 1, 2 and 3 get 0.75, 1
            // and 0.5.
            const float cx = std::min(x1, x + 1.0f) - std::max(x0, static_cast<float>(x));
            blend(x, y, colour, alpha * cx * cy);
        }
    }
}

std::vector<std::uint8_t> Image::quantise(bool dither, std::uint32_t seed) const
{
    std::vector<std::uint8_t> out(px.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int k = 0; k < c; ++k) {
                const float v = at(x, y, k);
                if (!(v > 0.0f)) { // also maps NaN to black
                    out[index(x, y, k)] = 0;
                    continue;
                }
                float scaled = v * 255.0f;
                if (dither) {
                    const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
                    const auto uk = static_cast<std::uint32_t>(k);
                    // Two uniform values less 1 give the triangular noise. Each channel takes two
                    // hash keys, so four channels fill the eight reserved per seed: seed 1,
                    // channel 2 uses 12 and 13.
                    scaled += hashUnit(ux, uy, seed * 8u + uk * 2u) + hashUnit(ux, uy, seed * 8u + uk * 2u + 1u) - 1.0f;
                }
                // The clamp is needed because noise can push values near either end out of byte
                // range.
                out[index(x, y, k)] = static_cast<std::uint8_t>(std::clamp(std::lround(scaled), 0L, 255L));
            }
        }
    }
    return out;
}

namespace {
void appendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& pixels, int width, int height, int channels)
{
    // The encoder gets a bare pointer without a length, so a short buffer would be read past its
    // end.
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)
                             * static_cast<std::size_t>(channels))
        throw std::invalid_argument("pixel buffer does not match the image size");
    std::vector<std::uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, channels, pixels.data(), width * channels))
        throw std::runtime_error("PNG encoding failed");
    return png;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // Qualified because the overloads here hide the outer namespace's function of the same name.
    Kovra::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void writeFile(const std::string& path, const std::string& text)
{
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace Kovra::Assets
