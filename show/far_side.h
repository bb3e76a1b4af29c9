// Whether the model pass may leave out the far side of the abstract model. A
// software renderer shades every small triangle it is given, hidden or not, so
// the triangles facing away are worth skipping whenever they cannot show.
#pragma once

#include <glm/glm.hpp>

namespace Drovik {

// One superformula profile as the model shader takes it.
struct Profile {
    float a, b, m, n1, n2, n3;
};

// What the model shader makes of the shape this frame.
struct ShapeState {
    int modelType;      // 0 bloom, 1 torus, 2 twist, 3 shards
    int glitchBox;      // 0 off
    Profile longitude;  // a1a b1a m1a n11a n21a n31a
    Profile latitude;   // a2b b2b m2b n12b n22b n32b
    float fftAmplitude; // the spectrum's swell
};

// The largest radius the model shader's superformula gives a profile at any
// angle (never more than the shader's clamp of 4).
float profileReach(const Profile& profile);

// How far from the origin any point of the shaped, swollen model can lie.
float shapeReach(const ShapeState& shape);

// True when no triangle facing away from the eye can show: bloom or shards
// (each grid cell keeps its direction from the origin, so the mesh stays
// closed about it and, seen from outside, only its near side shows), no glitch
// box tearing it open, and the eye and the whole near plane beyond the shape's
// reach. The torus may cross itself; the twist shears the grid so far that
// sharp profiles fold a few cells over.
bool farSideHidden(const ShapeState& shape, const glm::mat4& modelView, const glm::mat4& projection);

} // namespace Drovik
