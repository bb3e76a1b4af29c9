/*
 * Builds repeatable noise from an integer hash. hash3 mixes three words, hashUnit turns the result
 * into a float, and both noise functions use that float to place something on an integer lattice:
 * a gradient direction at each corner, or a jittered point in each cell. They tile because lattice
 * indices are wrapped to the period before hashing, while distances are still measured from the
 * unwrapped positions.
 */
#include "tools/assets/noise.h"

#include <algorithm>
#include <cmath>

namespace Kovra::Assets {

std::uint32_t hash3(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ z * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

float hashUnit(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    // Keeps the top 24 bits, which a float holds exactly. The largest result is 16777215 /
    // 16777216, so rounding can't reach 1.
    return static_cast<float>(hash3(x, y, z) >> 8) * (1.0f / 16777216.0f);
}

namespace {

int wrap(int i, int period)
{
    // % keeps the sign of i: for period 8, -1 gives -1 and is moved to 7. The period must be
    // positive.
    const int m = i % period;
    return m < 0 ? m + period : m;
}

float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float cornerGradient(int ix, int iy, int period, std::uint32_t seed, float dx, float dy)
{
    const float angle = hashUnit(static_cast<std::uint32_t>(wrap(ix, period)),
                                 static_cast<std::uint32_t>(wrap(iy, period)), seed)
                        * 6.28318531f;
    return std::cos(angle) * dx + std::sin(angle) * dy;
}

} // namespace

float periodicGradient(float x, float y, int period, std::uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float dx = x - fx, dy = y - fy;
    const float n00 = cornerGradient(ix, iy, period, seed, dx, dy);
    const float n10 = cornerGradient(ix + 1, iy, period, seed, dx - 1.0f, dy);
    const float n01 = cornerGradient(ix, iy + 1, period, seed, dx, dy - 1.0f);
    const float n11 = cornerGradient(ix + 1, iy + 1, period, seed, dx - 1.0f, dy - 1.0f);
    const float u = fade(dx), v = fade(dy);
    const float a = n00 + (n10 - n00) * u;
    const float b = n01 + (n11 - n01) * u;
    // Unit gradients reach at most sqrt(0.5) in the cell; scale to about [-1, 1].
    return (a + (b - a) * v) * 1.41421356f;
}

CellDistances periodicCells(float x, float y, int period, std::uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float f1 = 1e9f, f2 = 1e9f;
    // Two cells each way are needed: the point in the home cell can be up to 0.9 * sqrt(2) = 1.27
    // away, while one two cells over can be as near as 1.1.
    for (int oy = -2; oy <= 2; ++oy) {
        for (int ox = -2; ox <= 2; ++ox) {
            const int cx = ix + ox, cy = iy + oy;
            const auto hx = static_cast<std::uint32_t>(wrap(cx, period));
            const auto hy = static_cast<std::uint32_t>(wrap(cy, period));
            // x and y jitter use the separate seeds 2s and 2s + 1, so points don't line up on a
            // diagonal.
            const float px = static_cast<float>(cx) + 0.1f + 0.8f * hashUnit(hx, hy, seed * 2u);
            const float py = static_cast<float>(cy) + 0.1f + 0.8f * hashUnit(hx, hy, seed * 2u + 1u);
            const float d = std::hypot(px - x, py - y);
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
    }
    return {f1, f2};
}

float smoothstep(float edge0, float edge1, float x)
{
    // The edges must differ, but edge0 may be the larger, which gives a falling ramp: edges 0.97
    // and 0.70 give 0 at x = 0.97 and 1 at 0.70.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

} // namespace Kovra::Assets
