// Fixed-seed hashing and tileable noise. No state, no clock: the same
// arguments always give the same values.
#pragma once

#include <cstdint>

namespace Kovra::Assets {

// Integer hash of three words (a well-mixed avalanche, not cryptographic).
std::uint32_t hash3(std::uint32_t x, std::uint32_t y, std::uint32_t z);

// hash3 mapped to [0, 1).
float hashUnit(std::uint32_t x, std::uint32_t y, std::uint32_t z);

// Gradient noise in about [-1, 1] that repeats every `period` units in x and y.
float periodicGradient(float x, float y, int period, std::uint32_t seed);

// Distances to the nearest and second-nearest feature point of a cellular
// pattern with one jittered point per unit cell, repeating every `period` cells.
struct CellDistances {
    float f1;
    float f2;
};
CellDistances periodicCells(float x, float y, int period, std::uint32_t seed);

float smoothstep(float edge0, float edge1, float x);

} // namespace Kovra::Assets
