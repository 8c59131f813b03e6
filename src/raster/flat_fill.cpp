#include "raster/flat_fill.h"

#include <algorithm>

#include "display/surface.h"
#include "math/fixed.h"
#include "raster/edge_buffers.h"
#include "raster/row_bands.h"
#include "raster/row_kernels.h"
#include "raster/triangle_rows.h"

namespace marshook {
namespace {

// v in 16.16. Beyond 16 bits the value wraps, as the 32-bit shift always did
// (corners projected at depth 1 reach far past the screen).
constexpr int32_t toFixed(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << kFixedShift);
}

struct Corner {
  int32_t x, y, depth;
};

// One edge's crossings from its bottom corner b to its top corner t
// (b.y < t.y), its accumulators at one row, stepped upward.
//
// An edge whose top corner is at row 99 or below is walked down from it: the
// value in row y is the top corner's minus (t.y - y) steps. Otherwise it is
// walked up from the bottom corner (or from row -100 with one multiplication
// for the rows hidden below the screen): the bottom corner's plus (y - b.y)
// steps. Under 32-bit wrap either is a base plus y steps, so the accumulator
// can start at any row from its own corner's rule and be stepped upward,
// giving every row exactly the value of the walk as written; the two forms
// can still differ by one for the same line, and both are kept.
struct EdgeWalk : FlatRowEdge {
  EdgeWalk(const Corner& b, const Corner& t, int32_t first) {
    row = first;
    // The row count wraps for corners billions of rows apart but is never 0.
    const int32_t rows = t.y - b.y;
    stepX = divTrunc(toFixed(t.x - b.x), rows);
    stepDepth = divTrunc(toFixed(t.depth - b.depth), rows);
    if (t.y <= kScreenTop) {
      x = toFixed(t.x) - (t.y - first) * stepX;
      depth = toFixed(t.depth) - (t.y - first) * stepDepth;
    } else {
      x = toFixed(b.x) + (first - b.y) * stepX;
      depth = toFixed(b.depth) + (first - b.y) * stepDepth;
    }
  }

  void step() {
    x += stepX;
    depth += stepDepth;
  }

};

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

// One row's span from its sorted crossings: clipped on the left, clamped on
// the right, then drawn; inlined into both stages, as a call per row costs
// more than a short span's pixels.
[[gnu::always_inline]] inline void drawSpan(int32_t y, int32_t leftEnd, int32_t rightEnd,
                                            int32_t zL, int32_t zR, uint8_t colourIndex) {
  int32_t xL = leftEnd;
  int32_t xR = rightEnd;
  if (xL < kScreenLeft) xL = kScreenLeft;
  // Clamped one short of the last column, so column 159 is never drawn.
  if (xR > kScreenRight) xR = kScreenRight - 1;
  // No pixel to draw: the step would go unused.
  if (xL >= xR) return;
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

}  // namespace

void flatRowsScalar(int32_t first, int32_t last, const FlatRowEdge& early, const FlatRowEdge& late,
                    uint8_t colourIndex) {
  // The walks are held in locals and the ends chosen with selects: through
  // memory, every byte store of a span would make the compiler reload them.
  // Each starts at row first: one multiplication is the additions under
  // 32-bit wrap.
  const int32_t eN = first - early.row, lN = first - late.row;
  int32_t eX = early.x + eN * early.stepX, eZ = early.depth + eN * early.stepDepth;
  int32_t lX = late.x + lN * late.stepX, lZ = late.depth + lN * late.stepDepth;
  for (int32_t y = first; y <= last; ++y) {
    const bool swapped = (eX >> kFixedShift) > (lX >> kFixedShift);
    const int32_t xL = (swapped ? lX : eX) >> kFixedShift, xR = (swapped ? eX : lX) >> kFixedShift;
    const int32_t zL = (swapped ? lZ : eZ) >> kFixedShift, zR = (swapped ? eZ : lZ) >> kFixedShift;
    drawSpan(y, xL, xR, zL, zR, colourIndex);
    eX += early.stepX, eZ += early.stepDepth;
    lX += late.stepX, lZ += late.stepDepth;
  }
}

namespace {

// The literal two stages: reset, every edge recorded, then the spans. Any
// polygon, whatever its corners.
void fillRecorded(Vec3* const* screenCorners, Vec3* const* viewCorners, int32_t lastCorner,
                  uint8_t colourIndex) {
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
  if (firstRow > lastRow) return;  // wholly above or below the screen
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

  forEachBandRun(threadRowBands(), firstRow, lastRow, [&](int32_t runFirst, int32_t runLast) {
    for (int32_t y = runFirst; y <= runLast; ++y) {
      if (edgeLeftX[y] == EDGE_EMPTY) continue;
      if (edgeRightX[y] == EDGE_EMPTY) edgeRightX[y] = edgeLeftX[y];  // one crossing: empty span
      if (edgeLeftX[y] > edgeRightX[y]) {
        std::swap(edgeLeftX[y], edgeRightX[y]);
        std::swap(edgeLeftDepth[y], edgeRightDepth[y]);
      }
      drawSpan(y, edgeLeftX[y], edgeRightX[y], edgeLeftDepth[y], edgeRightDepth[y], colourIndex);
    }
  });
}

}  // namespace

void scanFlatEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t x1, int32_t y1, int32_t depth1) {
  if (y0 == y1) return;  // horizontal edges cross no row
  // The result does not depend on the order the corners come in.
  Corner b{x0, y0, depth0};
  Corner t{x1, y1, depth1};
  if (b.y > t.y) std::swap(b, t);
  // Rows b.y up to t.y - 1 are crossed; only the screen's rows are visited.
  const int32_t first = std::max(b.y, kScreenBottom);
  const int32_t last = std::min(t.y - 1, kScreenTop);
  EdgeWalk edge(b, t, first);
  for (int32_t y = first; y <= last; ++y) {
    recordCrossing(y, edge.x >> kFixedShift, edge.depth >> kFixedShift);
    edge.step();
  }
}

void fillFlatPolygon(Vec3* const* screenCorners, Vec3* const* viewCorners, int32_t lastCorner,
                     int32_t colour) {
  const uint8_t colourIndex = static_cast<uint8_t>(colour);
  if (lastCorner != 2) {
    fillRecorded(screenCorners, viewCorners, lastCorner, colourIndex);
    return;
  }
  Corner c[3];
  for (int k = 0; k < 3; ++k) c[k] = {screenCorners[k]->x, screenCorners[k]->z, viewCorners[k]->y};

  // Spanned as the edges are walked where that is exact; else the two stages.
  // Only the rows of this thread's bands.
  const RowBands bands = threadRowBands();
  const auto spanTriangle = [colourIndex, bands](int32_t first, int32_t split, int32_t last,
                                                 const EdgeWalk* const (&low)[2],
                                                 const EdgeWalk* const (&high)[2]) {
    forEachBandRun(bands, first, last, [&](int32_t runFirst, int32_t runLast) {
      flatTriangleRows(runFirst, runLast, split, *low[0], *low[1], *high[0], *high[1],
                       colourIndex);
    });
  };
  if (!walkTriangleStretches<EdgeWalk>(c, kScreenBottom, kScreenTop, spanTriangle)) {
    fillRecorded(screenCorners, viewCorners, lastCorner, colourIndex);
  }
}

}  // namespace marshook
