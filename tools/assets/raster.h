// A float image the generators paint into, and its way out to PNG bytes.
// Everything here is deterministic: the same calls give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kovra::Assets {

// Colour as linear-ish floats in [0, 1]; the generators work in display values.
struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

inline Rgb operator*(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// width x height pixels of `channels` floats, top row first.
class Image {
public:
    Image(int width, int height, int channels);

    int width() const { return w; }
    int height() const { return h; }
    int channels() const { return c; }

    float& at(int x, int y, int channel) { return px[index(x, y, channel)]; }
    float at(int x, int y, int channel) const { return px[index(x, y, channel)]; }

    // Blends `colour` over the pixel with coverage `alpha` (source over).
    void blend(int x, int y, Rgb colour, float alpha);

    // Axis-aligned rectangle with fractional edges, anti-aliased by exact area coverage.
    void fillRect(float x0, float y0, float x1, float y1, Rgb colour, float alpha = 1.0f);

    // 8-bit quantisation. With `dither`, triangular noise of +-1 step (fixed seed,
    // keyed by position) hides banding in smooth gradients; exact zeros stay zero
    // so black stays black.
    std::vector<std::uint8_t> quantise(bool dither, std::uint32_t seed = 0) const;

private:
    std::size_t index(int x, int y, int channel) const
    {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x))
                   * static_cast<std::size_t>(c)
               + static_cast<std::size_t>(channel);
    }

    int w, h, c;
    std::vector<float> px;
};

// PNG bytes of 8-bit pixels (rows top first, `channels` bytes a pixel).
std::vector<std::uint8_t> encodePng(const std::vector<std::uint8_t>& pixels, int width, int height, int channels);

// Writes bytes to a file; throws std::runtime_error naming the path on failure.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::string& path, const std::string& text);

} // namespace Kovra::Assets
