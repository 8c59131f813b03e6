#include "raster/gouraud_fill.h"

#include <algorithm>

#include "display/surface.h"
#include "math/fixed.h"
#include "raster/edge_buffers.h"
#include "raster/smooth_common.h"

namespace marshook {
namespace {

void recordCrossing(int32_t y, int32_t x, int32_t depth, int32_t shade) {
  if (edgeLeftX[y] == EDGE_EMPTY) {
    edgeLeftX[y] = x;
    edgeLeftDepth[y] = depth;
    edgeLeftShade[y] = shade;
  } else {
    edgeRightX[y] = x;
    edgeRightDepth[y] = depth;
    edgeRightShade[y] = shade;
  }
}

}  // namespace

int32_t cornerIntensity(const Vec3& normal, const Vec3& light) {
  const int32_t normalLength = clampedRoot(dot(normal, normal) >> 8);
  const int32_t lightLength = clampedRoot(dot(light, light) >> 8);
  const int32_t divisor = normalLength * lightLength;
  // A normal or light shorter than 16 has no table length: call it unlit.
  if (divisor == 0) return 0;
  const int32_t q = divTrunc(dot(normal, light), divisor);
  if (q > 254) return 254;
  if (q < 0) return 0;
  return q;
}

void scanGouraudEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t shade0, int32_t x1, int32_t y1,
                     int32_t depth1, int32_t shade1) {
  if (y0 == y1) return;
  // Always walked upward from the lower corner.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(depth0, depth1);
    std::swap(shade0, shade1);
  }
  const int32_t h = y1 - y0;
  const int32_t stepX = divTrunc((x1 - x0) << kFixedShift, h);
  const int32_t stepDepth = divTrunc((depth1 - depth0) << kFixedShift, h);
  const int32_t stepShade = divTrunc((shade1 - shade0) << kFixedShift, h);
  int32_t x = x0 << kFixedShift;
  int32_t depth = depth0 << kFixedShift;
  int32_t shade = shade0 << kFixedShift;

  // Rows below the screen are stepped over at once: under 32-bit wrap one
  // multiplication gives exactly what the repeated additions would.
  const int32_t first = std::max(y0, kSmoothBottomRow);
  if (first > y0) {
    const int32_t skipped = first - y0;
    x += skipped * stepX;
    depth += skipped * stepDepth;
    shade += skipped * stepShade;
  }
  // Rows above 98 record nothing, so the walk ends there.
  const int32_t last = std::min(y1 - 1, kSmoothTopRow);
  for (int32_t y = first; y <= last; ++y) {
    recordCrossing(y, x >> kFixedShift, depth >> kFixedShift, shade >> kFixedShift);
    x += stepX;
    depth += stepDepth;
    shade += stepShade;
  }
}

void fillGouraudTriangle(Vec3* const* screenCorners, Vec3* const* viewCorners,
                         Vec3* const* normalCorners, const Vec3* light) {
  const Vec3& s0 = *screenCorners[0];
  const Vec3& s1 = *screenCorners[1];
  const Vec3& s2 = *screenCorners[2];

  // Only the rows the edges cross can be recorded, so only those are reset
  // and spanned; every other row would be skipped as empty anyway.
  const int32_t bottom = std::max(std::min({s0.z, s1.z, s2.z}), kSmoothBottomRow);
  const int32_t top = std::min(std::max({s0.z, s1.z, s2.z}) - 1, kSmoothTopRow);
  for (int32_t y = bottom; y <= top; ++y) {
    edgeLeftX[y] = EDGE_EMPTY;
    edgeRightX[y] = EDGE_EMPTY;
  }

  const int32_t i0 = cornerIntensity(*normalCorners[0], *light);
  const int32_t i1 = cornerIntensity(*normalCorners[1], *light);
  const int32_t i2 = cornerIntensity(*normalCorners[2], *light);
  const int32_t d0 = viewCorners[0]->y;
  const int32_t d1 = viewCorners[1]->y;
  const int32_t d2 = viewCorners[2]->y;
  scanGouraudEdge(s0.x, s0.z, d0, i0, s1.x, s1.z, d1, i1);
  scanGouraudEdge(s1.x, s1.z, d1, i1, s2.x, s2.z, d2, i2);
  scanGouraudEdge(s2.x, s2.z, d2, i2, s0.x, s0.z, d0, i0);

  for (int32_t y = bottom; y <= top; ++y) {
    if (edgeLeftX[y] == EDGE_EMPTY) continue;
    if (edgeRightX[y] == EDGE_EMPTY) edgeRightX[y] = edgeLeftX[y];
    if (edgeLeftX[y] > edgeRightX[y]) {
      std::swap(edgeLeftX[y], edgeRightX[y]);
      std::swap(edgeLeftDepth[y], edgeRightDepth[y]);
      std::swap(edgeLeftShade[y], edgeRightShade[y]);
    }
    const int32_t xL = edgeLeftX[y];
    const int32_t xR = edgeRightX[y];
    const int32_t w = xR - xL + 1;
    const int32_t stepDepth =
        divTrunc((edgeRightDepth[y] - edgeLeftDepth[y]) << kFixedShift, w);
    const int32_t stepShade =
        divTrunc((edgeRightShade[y] - edgeLeftShade[y]) << kFixedShift, w);
    // Both accumulators start one step in: the first pixel is not the left end.
    int32_t depth = (edgeLeftDepth[y] << kFixedShift) + stepDepth;
    int32_t shade = (edgeLeftShade[y] << kFixedShift) + stepShade;

    // Faces that reach past a border come from a pass without a view-volume
    // test; their off-screen pixels have no frame offset and are not drawn.
    // The off-screen part on the left is skipped with one multiplication.
    int32_t x = xL;
    if (x < kScreenLeft) {
      const int32_t skipped = kScreenLeft - x;
      depth += skipped * stepDepth;
      shade += skipped * stepShade;
      x = kScreenLeft;
    }
    const int32_t end = std::min(xR, kScreenRight + 1);
    // A span's pixels are consecutive bytes of one frame row.
    const int32_t rowStart = pixelOffsetCenter[y * kScreenWidth + kScreenLeft] - kScreenLeft;
    for (; x < end; ++x) {
      const int32_t p = rowStart + x;
      const int32_t d = depth >> kFixedShift;
      if (d > zBuffer[p]) {
        zBuffer[p] = static_cast<int16_t>(d);
        backBuffer[p] = static_cast<uint8_t>(shade >> kFixedShift);
      }
      depth += stepDepth;
      shade += stepShade;
    }
  }
}

}  // namespace marshook
