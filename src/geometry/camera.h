#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace marshook {

// In a screen vertex's y: not yet projected in this pass. In a vertex
// normal's x: not yet set in this pass.
constexpr int32_t NOT_PROJECTED = 32000;

struct Camera {
  int32_t focalDistance = 0;
};

// 1 when the view-space point lies in the camera's (generous) view volume.
int inViewVolume(const Camera& camera, const Vec3& point);

// Projects the point into the screen vertex unless that vertex has already
// been projected in this pass.
void projectVertex(const Camera& camera, const Vec3& point, Vec3& screen);

}  // namespace marshook
