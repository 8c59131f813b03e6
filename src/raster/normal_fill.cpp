#include "raster/normal_fill.h"

#include <algorithm>

#include "display/surface.h"
#include "math/fixed.h"
#include "raster/edge_buffers.h"
#include "raster/smooth_common.h"

namespace marshook {
namespace {

// Spans step two pixels at a time.
constexpr int kPairShift = kFixedShift + 1;

void recordCrossing(int32_t y, int32_t x, int32_t depth, const Vec3& normal) {
  if (edgeLeftX[y] == EDGE_EMPTY) {
    edgeLeftX[y] = x;
    edgeLeftDepth[y] = depth;
    edgeLeftNormal[y + 100] = normal;
  } else {
    edgeRightX[y] = x;
    edgeRightDepth[y] = depth;
    edgeRightNormal[y + 100] = normal;
  }
}

void writePixel(int32_t p, int32_t depth, int32_t colour) {
  zBuffer[p] = static_cast<int16_t>(depth);
  backBuffer[p] = static_cast<uint8_t>(colour);
}

}  // namespace

int32_t pairColour(int32_t a, int32_t b, int32_t c) {
  const int32_t l = clampedRoot(3 * ((a * a + b * b + c * c) >> 7));
  // A squared length below 128 has no table length: colour 0.
  if (l == 0) return 0;
  const int32_t k = divTrunc(20 * b, l) + 65;
  // No upper clamp: the caller writes the low 8 bits.
  return k < 0 ? 0 : k;
}

void scanNormalEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t x1, int32_t y1, int32_t depth1,
                    int32_t nx0, int32_t ny0, int32_t nz0, int32_t nx1, int32_t ny1, int32_t nz1) {
  if (y0 == y1) return;
  // Always walked upward from the lower corner.
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(depth0, depth1);
    std::swap(nx0, nx1);
    std::swap(ny0, ny1);
    std::swap(nz0, nz1);
  }
  const int32_t h = y1 - y0;
  const int32_t stepX = divTrunc((x1 - x0) << kFixedShift, h);
  const int32_t stepDepth = divTrunc((depth1 - depth0) << kFixedShift, h);
  const int32_t stepNx = divTrunc((nx1 - nx0) << kFixedShift, h);
  const int32_t stepNy = divTrunc((ny1 - ny0) << kFixedShift, h);
  const int32_t stepNz = divTrunc((nz1 - nz0) << kFixedShift, h);
  int32_t x = x0 << kFixedShift;
  int32_t depth = depth0 << kFixedShift;
  int32_t nx = nx0 << kFixedShift;
  int32_t ny = ny0 << kFixedShift;
  int32_t nz = nz0 << kFixedShift;

  // Rows below the screen are stepped over at once: under 32-bit wrap one
  // multiplication gives exactly what the repeated additions would.
  const int32_t first = std::max(y0, kSmoothBottomRow);
  if (first > y0) {
    const int32_t skipped = first - y0;
    x += skipped * stepX;
    depth += skipped * stepDepth;
    nx += skipped * stepNx;
    ny += skipped * stepNy;
    nz += skipped * stepNz;
  }
  // Rows above 98 record nothing, so the walk ends there.
  const int32_t last = std::min(y1 - 1, kSmoothTopRow);
  for (int32_t y = first; y <= last; ++y) {
    recordCrossing(y, x >> kFixedShift, depth >> kFixedShift,
                   {nx >> kFixedShift, ny >> kFixedShift, nz >> kFixedShift});
    x += stepX;
    depth += stepDepth;
    nx += stepNx;
    ny += stepNy;
    nz += stepNz;
  }
}

void fillNormalTriangle(Vec3* const* screenCorners, Vec3* const* viewCorners,
                        Vec3* const* normalCorners, const Vec3* /*light: the lighting is fixed*/) {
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

  const Vec3& n0 = *normalCorners[0];
  const Vec3& n1 = *normalCorners[1];
  const Vec3& n2 = *normalCorners[2];
  const int32_t d0 = viewCorners[0]->y;
  const int32_t d1 = viewCorners[1]->y;
  const int32_t d2 = viewCorners[2]->y;
  scanNormalEdge(s0.x, s0.z, d0, s1.x, s1.z, d1, n0.x, n0.y, n0.z, n1.x, n1.y, n1.z);
  scanNormalEdge(s1.x, s1.z, d1, s2.x, s2.z, d2, n1.x, n1.y, n1.z, n2.x, n2.y, n2.z);
  scanNormalEdge(s2.x, s2.z, d2, s0.x, s0.z, d0, n2.x, n2.y, n2.z, n0.x, n0.y, n0.z);

  for (int32_t y = bottom; y <= top; ++y) {
    if (edgeLeftX[y] == EDGE_EMPTY) continue;
    if (edgeRightX[y] == EDGE_EMPTY) edgeRightX[y] = edgeLeftX[y];
    if (edgeLeftX[y] > edgeRightX[y]) {
      std::swap(edgeLeftX[y], edgeRightX[y]);
      std::swap(edgeLeftDepth[y], edgeRightDepth[y]);
      std::swap(edgeLeftNormal[y + 100], edgeRightNormal[y + 100]);
    }
    const int32_t xL = edgeLeftX[y];
    const int32_t xR = edgeRightX[y];
    const Vec3& nL = edgeLeftNormal[y + 100];
    const Vec3& nR = edgeRightNormal[y + 100];
    const int32_t w = xR - xL + 1;
    // Steps for a pair of pixels at once.
    const int32_t stepDepth = divTrunc((edgeRightDepth[y] - edgeLeftDepth[y]) << kPairShift, w);
    const int32_t stepA = divTrunc((nR.x - nL.x) << kPairShift, w);
    const int32_t stepB = divTrunc((nR.y - nL.y) << kPairShift, w);
    const int32_t stepC = divTrunc((nR.z - nL.z) << kPairShift, w);
    // The accumulators start exactly at the left end.
    int32_t depth = edgeLeftDepth[y] << kFixedShift;
    int32_t a = nL.x << kFixedShift;
    int32_t b = nL.y << kFixedShift;
    int32_t c = nL.z << kFixedShift;

    // Faces that reach past a border come from a pass without a view-volume
    // test; their off-screen pixels have no frame offset and are not drawn.
    // Pairs wholly left of the screen are skipped with one multiplication,
    // in whole pairs so the pairing stays that of the full span.
    int32_t x = xL;
    if (x < kScreenLeft) {
      const int32_t pairs = (kScreenLeft - x) / 2;
      depth += pairs * stepDepth;
      a += pairs * stepA;
      b += pairs * stepB;
      c += pairs * stepC;
      x += 2 * pairs;
    }
    const int32_t end = std::min(xR, kScreenRight + 1);
    // A span's pixels are consecutive bytes of one frame row.
    const int32_t rowStart = pixelOffsetCenter[y * kScreenWidth + kScreenLeft] - kScreenLeft;
    // The loop tests only a pair's first x, so an odd span also draws xR.
    for (; x < end; x += 2) {
      const int32_t p = rowStart + x;
      const int32_t d = depth >> kFixedShift;
      // A pair can straddle a border: its off-screen pixel counts as hidden.
      const bool firstOnScreen = x >= kScreenLeft;
      const bool secondOnScreen = x < kScreenRight;
      if (firstOnScreen && d > zBuffer[p]) {
        const int32_t k = pairColour(a >> kFixedShift, b >> kFixedShift, c >> kFixedShift);
        writePixel(p, d, k);
        if (secondOnScreen && d > zBuffer[p + 1]) writePixel(p + 1, d, k);
      } else if (secondOnScreen && d > zBuffer[p + 1]) {
        writePixel(p + 1, d, pairColour(a >> kFixedShift, b >> kFixedShift, c >> kFixedShift));
      }
      depth += stepDepth;
      a += stepA;
      b += stepB;
      c += stepC;
    }
  }
}

}  // namespace marshook
