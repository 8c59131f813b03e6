#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "model/model.h"

namespace marshook {

// Where the eye sits in the model's own space: on a sphere of radius
// `distance` around its origin, at `polar` from +z and `azimuth` from +x.
Vec3 eyeOffset(int32_t distance, int32_t polar, int32_t azimuth);

// Turns the object's vertices into view space as seen from that eye.
void placeVertices(ModelObject& object, const Vec3& eye, int32_t polar, int32_t azimuth);

// Whether the screen corners 0, 1, 2 run clockwise (screen y up); edge-on
// and counter-clockwise faces are not drawn.
bool isClockwise(Vec3* const* screenCorners);

}  // namespace marshook
