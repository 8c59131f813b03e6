#include "raster/flat_fill.h"

#include <algorithm>

#include "display/surface.h"
#include "math/fixed.h"
#include "raster/edge_buffers.h"

namespace marshook {
namespace {

// v in 16.16. Beyond 16 bits the value wraps, as the 32-bit shift always did
// (corners projected at depth 1 reach far past the screen).
constexpr int32_t toFixed(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << kFixedShift);
}

// The first edge to reach a row takes its left slot; every later one
// overwrites the right slot.
void recordCrossing(int32_t y, int32_t x, int32_t depth) {
  if (edgeLeftX[y] == EDGE_EMPTY) {
    edgeLeftX[y] = x;
    edgeLeftDepth[y] = depth;
  } else {
    edgeRightX[y] = x;
    edgeRightDepth[y] = depth;
  }
}

}  // namespace

void scanFlatEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t x1, int32_t y1, int32_t depth1) {
  if (y0 == y1) return;  // horizontal edges cross no row
  int32_t xb = x0, yb = y0, db = depth0;
  int32_t xt = x1, yt = y1, dt = depth1;
  if (yb > yt) {
    std::swap(xb, xt);
    std::swap(yb, yt);
    std::swap(db, dt);
  }
  // The row count wraps for corners billions of rows apart but is never 0.
  const int32_t rows = yt - yb;
  const int32_t sx = divTrunc(toFixed(xt - xb), rows);
  const int32_t sd = divTrunc(toFixed(dt - db), rows);

  // Rows yb up to yt - 1 are crossed; only the screen's rows are visited.
  if (yt <= kScreenTop) {
    // Top corner at row 99 or below: walk down from it.
    int32_t x = toFixed(xt) - sx;
    int32_t d = toFixed(dt) - sd;
    const int32_t lastRow = std::max(yb, kScreenBottom);
    for (int32_t y = yt - 1; y >= lastRow; --y) {
      recordCrossing(y, x >> kFixedShift, d >> kFixedShift);
      x -= sx;
      d -= sd;
    }
  } else {
    // Top corner above the screen: walk up from the bottom corner, or from
    // row -100 with one multiplication for the rows hidden below the screen.
    const int32_t firstRow = std::max(yb, kScreenBottom);
    int32_t x = toFixed(xb) + (firstRow - yb) * sx;
    int32_t d = toFixed(db) + (firstRow - yb) * sd;
    for (int32_t y = firstRow; y <= kScreenTop; ++y) {
      recordCrossing(y, x >> kFixedShift, d >> kFixedShift);
      x += sx;
      d += sd;
    }
  }
}

void fillFlatPolygon(Vec3* const* screenCorners, Vec3* const* viewCorners, int32_t lastCorner,
                     int32_t colour) {
  // No edge crosses a row outside the corners' span of rows, so only those
  // rows are reset and spanned: the cost follows the polygon, not the screen.
  int32_t lowest = screenCorners[0]->z;
  int32_t highest = lowest;
  for (int32_t k = 1; k <= lastCorner; ++k) {
    lowest = std::min(lowest, screenCorners[k]->z);
    highest = std::max(highest, screenCorners[k]->z);
  }
  const int32_t firstRow = std::max(lowest, kScreenBottom);
  // Clamped before the - 1, which would wrap for a corner at INT_MIN.
  const int32_t lastRow = std::clamp(highest, kScreenBottom, kScreenTop + 1) - 1;
  for (int32_t y = firstRow; y <= lastRow; ++y) {
    edgeLeftX[y] = EDGE_EMPTY;
    edgeRightX[y] = EDGE_EMPTY;
  }

  // Edges 0->1 ... (n-1)->n, then the closing edge n->0. Screen y is the z field.
  for (int32_t k = 0; k < lastCorner; ++k) {
    scanFlatEdge(screenCorners[k]->x, screenCorners[k]->z, viewCorners[k]->y,
                 screenCorners[k + 1]->x, screenCorners[k + 1]->z, viewCorners[k + 1]->y);
  }
  scanFlatEdge(screenCorners[lastCorner]->x, screenCorners[lastCorner]->z,
               viewCorners[lastCorner]->y, screenCorners[0]->x, screenCorners[0]->z,
               viewCorners[0]->y);

  const uint8_t colourIndex = static_cast<uint8_t>(colour);
  for (int32_t y = firstRow; y <= lastRow; ++y) {
    if (edgeLeftX[y] == EDGE_EMPTY) continue;
    if (edgeRightX[y] == EDGE_EMPTY) edgeRightX[y] = edgeLeftX[y];  // one crossing: empty span
    if (edgeLeftX[y] > edgeRightX[y]) {
      std::swap(edgeLeftX[y], edgeRightX[y]);
      std::swap(edgeLeftDepth[y], edgeRightDepth[y]);
    }
    const int32_t leftEnd = edgeLeftX[y];
    const int32_t rightEnd = edgeRightX[y];
    const int32_t zL = edgeLeftDepth[y];
    const int32_t zR = edgeRightDepth[y];
    int32_t xL = leftEnd;
    int32_t xR = rightEnd;
    if (xL < kScreenLeft) {
      xL = kScreenLeft;
      edgeLeftX[y] = xL;
    }
    if (xR > kScreenRight) {
      // Clamped one short of the last column, so column 159 is never drawn.
      xR = kScreenRight - 1;
      edgeRightX[y] = xR;
    }
    // No pixel to draw: the step would go unused.
    if (xL >= xR) continue;
    const int32_t s = divTrunc(toFixed(zR - zL), rightEnd - leftEnd + 1);
    // The first pixel gets exactly zL (the smooth fills start their spans
    // differently); a span clipped on the left keeps the step of its
    // unclipped ends and starts as many steps in as it lost columns.
    int32_t z = toFixed(zL) + (xL - leftEnd) * s;
    // Within a row the offsets run on one by one, so the row's table entry is
    // read once instead of once per pixel; the row is held in locals so the
    // byte stores cannot make the compiler reload it.
    const int32_t rowStart = pixelOffsetCenter[y * kScreenWidth + kScreenLeft] - kScreenLeft;
    int16_t* const depthRow = zBuffer + rowStart;
    uint8_t* const frameRow = backBuffer + rowStart;
    for (int32_t x = xL; x < xR; ++x) {  // the right end is excluded
      const int32_t d = z >> kFixedShift;
      if (d > depthRow[x]) {
        depthRow[x] = static_cast<int16_t>(d);
        frameRow[x] = colourIndex;
      }
      z += s;
    }
  }
}

}  // namespace marshook
