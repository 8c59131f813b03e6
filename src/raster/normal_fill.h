#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace marshook {

// The colour of a pixel pair from its interpolated normal.
int32_t pairColour(int32_t a, int32_t b, int32_t c);

void scanNormalEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t x1, int32_t y1, int32_t depth1,
                    int32_t nx0, int32_t ny0, int32_t nz0, int32_t nx1, int32_t ny1, int32_t nz1);

// The triangle of corners 0, 1, 2 lit per pixel pair from normals
// interpolated across it. The light is not read.
void fillNormalTriangle(Vec3* const* screenCorners, Vec3* const* viewCorners,
                        Vec3* const* normalCorners, const Vec3* light);

}  // namespace marshook
