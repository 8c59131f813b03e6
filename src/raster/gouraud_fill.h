#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace marshook {

// 0 to 254: about 256 times the cosine between the normal and the light.
int32_t cornerIntensity(const Vec3& normal, const Vec3& light);

void scanGouraudEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t shade0, int32_t x1, int32_t y1,
                     int32_t depth1, int32_t shade1);

// The triangle of corners 0, 1, 2 with intensities interpolated from the
// vertex normals; the light is a direction.
void fillGouraudTriangle(Vec3* const* screenCorners, Vec3* const* viewCorners,
                         Vec3* const* normalCorners, const Vec3* light);

// The same fill with the corner intensities already computed, for a caller
// that computes them once per vertex instead of once per face corner.
void fillGouraudIntensities(Vec3* const* screenCorners, Vec3* const* viewCorners,
                            const int32_t intensities[3]);

}  // namespace marshook
