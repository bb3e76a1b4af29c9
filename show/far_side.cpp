#include "show/far_side.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Drovik {

namespace {

// The model shader's safe power and superformula, step for step.
float safePow(float x, float e)
{
    return std::pow(std::max(std::abs(x), 1e-6f), e);
}

float superformula(float t, const Profile& p)
{
    const float a = std::abs(p.a) < 1e-4f ? 1e-4f : p.a;
    const float b = std::abs(p.b) < 1e-4f ? 1e-4f : p.b;
    const float n1 = std::abs(p.n1) < 1e-3f ? 1e-3f : p.n1;
    const float sum = safePow(std::cos(t) / a, p.n2) + safePow(std::sin(t) / b, p.n3);
    return std::clamp(safePow(sum, -1.0f / n1), 0.0f, 4.0f);
}

} // namespace

float profileReach(const Profile& profile)
{
    // The profile depends on t = m * angle / 4 through |cos t| and |sin t|, so
    // one half turn of t holds every value it takes. The sweep is far finer
    // than the model's grid, and a little is added for peaks between steps.
    constexpr int kSteps = 512;
    float reach = 0.0f;
    for (int i = 0; i <= kSteps; ++i) {
        const float radius = superformula(std::numbers::pi_v<float> * static_cast<float>(i) / kSteps, profile);
        if (std::isnan(radius))
            return 4.0f; // a broken track value: assume the farthest the shader can reach
        reach = std::max(reach, radius);
    }
    return std::min(reach * 1.02f, 4.0f);
}

float shapeReach(const ShapeState& shape)
{
    // A point lies at r2 * sqrt(r1^2 cos^2(lat) + sin^2(lat)) from the origin;
    // the shards' terraces add at most 0.6 / 7; the relief swells it by at most
    // 4.5 %, the spectrum by half the amplitude.
    float reach = std::max(profileReach(shape.longitude), 1.0f) * profileReach(shape.latitude);
    if (shape.modelType == 3)
        reach += 0.6f / 7.0f;
    return reach * (1.0f + 0.045f + 0.5f * std::max(shape.fftAmplitude, 0.0f));
}

bool farSideHidden(const ShapeState& shape, const glm::mat4& modelView, const glm::mat4& projection)
{
    const bool closed = shape.modelType == 0 || shape.modelType == 3;
    if (!closed || shape.glitchBox != 0)
        return false;
    // The near plane's corners, from a perspective projection's own terms.
    const float nearZ = projection[3][2] / (projection[2][2] - 1.0f);
    const float halfWidth = 1.0f / projection[0][0], halfHeight = 1.0f / projection[1][1];
    const float nearCorner = std::abs(nearZ) * std::sqrt(1.0f + halfWidth * halfWidth + halfHeight * halfHeight);
    const glm::vec3 eye = glm::inverse(modelView)[3];
    return glm::length(eye) > shapeReach(shape) + nearCorner;
}

} // namespace Drovik
