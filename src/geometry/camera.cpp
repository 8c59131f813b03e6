#include "geometry/camera.h"

#include "math/fixed.h"

namespace marshook {

int inViewVolume(const Camera& camera, const Vec3& point) {
  const int32_t f = camera.focalDistance;
  // Fixed near and far limits; the sides open with slope 1 from an apex f
  // behind the eye, every bound inclusive.
  if (point.y > 100) return 0;
  if (point.y <= -1300) return 0;
  if (point.x < point.y - f || point.x > f - point.y) return 0;
  if (point.z < point.y - f || point.z > f - point.y) return 0;
  return 1;
}

void projectVertex(const Camera& camera, const Vec3& point, Vec3& screen) {
  if (screen.y != NOT_PROJECTED) return;
  // Level with or behind the eye: projected as if at depth 1, so there is
  // never a division by zero or by a negative depth.
  const int32_t depth = point.y < 0 ? -point.y : 1;
  const int32_t scale = camera.focalDistance * 2;
  screen.x = divTrunc(point.x * scale, depth);
  screen.z = divTrunc(point.z * scale, depth);
  screen.y = 0;
}

}  // namespace marshook
