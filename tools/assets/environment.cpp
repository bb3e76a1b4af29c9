#include "tools/assets/maps.h"
#include "tools/assets/noise.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Kovra::Assets {

namespace {

constexpr float kPi = 3.14159265f;

struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalise(V3 a) { return a * (1.0f / std::sqrt(dot(a, a))); }

V3 direction(float azimuth, float elevation)
{
    return {std::cos(elevation) * std::cos(azimuth), std::sin(elevation), std::cos(elevation) * std::sin(azimuth)};
}

// A rectangular diffuser panel one unit away, facing the centre of the studio.
struct SoftBox {
    float azimuthDeg, elevationDeg;
    float halfWidth, halfHeight; // in units of its distance
    float rollDeg;
    float intensity;
    Rgb tint;

    float edgeSoftness = 0.012f;
};

Rgb softBoxLight(const SoftBox& box, V3 d)
{
    const V3 c = direction(box.azimuthDeg * kPi / 180.0f, box.elevationDeg * kPi / 180.0f);
    const float facing = dot(d, c);
    if (facing <= 0.05f)
        return {};
    const V3 right = normalise(cross({0.0f, 1.0f, 0.0f}, c));
    const V3 up = cross(c, right);
    const float roll = box.rollDeg * kPi / 180.0f;
    const V3 r2 = right * std::cos(roll) + up * std::sin(roll);
    const V3 u2 = cross(c, r2);
    const V3 p = d * (1.0f / facing) - c;
    const float x = dot(p, r2), y = dot(p, u2);
    // Signed distance to the rectangle in the panel's plane.
    const float qx = std::abs(x) - box.halfWidth, qy = std::abs(y) - box.halfHeight;
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    const float dist = outside + std::min(std::max(qx, qy), 0.0f);
    // Diffusers are brightest in the middle and fall off a little towards their frame.
    const float nx = x / box.halfWidth, ny = y / box.halfHeight;
    const float body = 0.82f + 0.18f * std::max(0.0f, 1.0f - 0.5f * (nx * nx + ny * ny));
    const float panel = smoothstep(box.edgeSoftness, -box.edgeSoftness, dist) * body;
    // Light scattered around the panel; flat at the frame so it leaves no crease.
    const float beyond = std::max(dist, 0.0f);
    const float halo = 0.22f / (1.0f + (beyond / 0.045f) * (beyond / 0.045f))
                       + 0.05f / (1.0f + (beyond / 0.3f) * (beyond / 0.3f));
    return box.tint * (box.intensity * (panel + halo * (1.0f - panel)));
}

} // namespace

Image makeEnvironment(int width, int height)
{
    if (width != 2 * height)
        throw std::invalid_argument("an equirectangular map is twice as wide as high");
    const Rgb warm{1.0f, 0.95f, 0.88f}, cool{0.88f, 0.95f, 1.0f};
    const SoftBox boxes[] = {
        // Two long strips overhead.
        {10.0f, 58.0f, 1.4f, 0.05f, 0.0f, 1.0f, cool},
        {10.0f, 74.0f, 1.4f, 0.05f, 0.0f, 0.9f, cool},
        // A large dim bounce card behind the camera side.
        {-60.0f, 15.0f, 0.9f, 0.55f, 0.0f, 0.07f, warm, 0.4f},
        // Tall strips at the sides.
        {105.0f, 8.0f, 0.075f, 0.75f, 0.0f, 0.95f, warm},
        {-118.0f, 4.0f, 0.06f, 0.7f, 0.0f, 0.9f, cool},
        // Key light, front left.
        {38.0f, 24.0f, 0.32f, 0.22f, 12.0f, 1.0f, warm},
        // Thin low kicker behind.
        {-175.0f, -3.0f, 0.9f, 0.025f, 0.0f, 0.75f, cool},
    };
    // The horizon glows teal on one side and amber on the other.
    const Rgb teal{0.04f, 0.15f, 0.19f}, amber{0.21f, 0.10f, 0.035f};

    Image image(width, height, 3);
    for (int py = 0; py < height; ++py) {
        const float phi = (0.5f - (static_cast<float>(py) + 0.5f) / static_cast<float>(height)) * kPi;
        for (int px = 0; px < width; ++px) {
            const float theta = ((static_cast<float>(px) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f) * kPi;
            const V3 d = direction(theta, phi);

            // Dark studio: ceiling near black, walls a touch lighter, floor faintly warm.
            const float s = std::sin(phi);
            Rgb c = s > 0.0f ? Rgb{0.010f, 0.012f, 0.016f} * (1.0f - 0.6f * s) + Rgb{0.006f, 0.006f, 0.008f}
                             : Rgb{0.020f, 0.018f, 0.017f} * (1.0f + 0.5f * s) + Rgb{0.004f, 0.004f, 0.004f};

            const float side = 0.5f + 0.5f * std::cos(theta - 0.7f);
            const Rgb glowColour = teal * side + amber * (1.0f - side);
            const float band = std::exp(-(phi / 0.06f) * (phi / 0.06f)) * 0.45f
                               + std::exp(-(phi / 0.30f) * (phi / 0.30f)) * 0.45f
                               + std::exp(-(phi / 0.9f) * (phi / 0.9f)) * 0.12f;
            c = c + glowColour * band;

            for (const SoftBox& box : boxes)
                c = c + softBoxLight(box, d);
            image.at(px, py, 0) = std::min(c.r, 1.0f);
            image.at(px, py, 1) = std::min(c.g, 1.0f);
            image.at(px, py, 2) = std::min(c.b, 1.0f);
        }
    }
    return image;
}

} // namespace Kovra::Assets
