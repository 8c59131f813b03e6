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

// The same for vertices begin to end - 1 only.
void placeVertexRange(ModelObject& object, const Vec3& eye, int32_t polar, int32_t azimuth,
                      int32_t begin, int32_t end);

// What placing a vertex takes: it is offset by the eye, turned about z by
// the first pair of table values, then about x by the second; for code that
// places vertices its own way, with the same results.
struct Placement {
  Vec3 eye;
  int32_t cosBeta, sinBeta, cosGamma, sinGamma;
};
Placement placementFor(const Vec3& eye, int32_t polar, int32_t azimuth);

// Whether the screen corners 0, 1, 2 run clockwise (screen y up); edge-on
// and counter-clockwise faces are not drawn. Defined here so that the passes,
// which test every face, inline it.
inline bool isClockwise(Vec3* const* screenCorners) {
  const Vec3& s0 = *screenCorners[0];
  const Vec3& s1 = *screenCorners[1];
  const Vec3& s2 = *screenCorners[2];
  // Screen y lives in the z field.
  const int32_t c = (s2.z - s0.z) * (s1.x - s0.x) - (s2.x - s0.x) * (s1.z - s0.z);
  return c < 0;
}

}  // namespace marshook
