#include "raster/gouraud_fill.h"

#include <algorithm>

#include "display/surface.h"
#include "math/fixed.h"
#include "raster/edge_buffers.h"
#include "raster/row_bands.h"
#include "raster/row_kernels.h"
#include "raster/smooth_common.h"
#include "raster/triangle_rows.h"

namespace marshook {
namespace {

struct Corner {
  int32_t x, y, depth, shade;
};

// An edge walked upward from its lower corner, its accumulators at one row.
struct EdgeWalk : GouraudRowEdge {
  // a is the lower corner (a.y < b.y); the walk starts at row `first`, at or
  // above a.y. Rows below the screen are stepped over at once: under 32-bit
  // wrap one multiplication gives exactly what the repeated additions would.
  EdgeWalk(const Corner& a, const Corner& b, int32_t first) {
    row = first;
    const int32_t h = b.y - a.y;
    stepX = divTrunc((b.x - a.x) << kFixedShift, h);
    stepDepth = divTrunc((b.depth - a.depth) << kFixedShift, h);
    stepShade = divTrunc((b.shade - a.shade) << kFixedShift, h);
    const int32_t skipped = first - a.y;
    x = (a.x << kFixedShift) + skipped * stepX;
    depth = (a.depth << kFixedShift) + skipped * stepDepth;
    shade = (a.shade << kFixedShift) + skipped * stepShade;
  }

  void step() {
    x += stepX;
    depth += stepDepth;
    shade += stepShade;
  }

};

void recordCrossing(int32_t y, const EdgeWalk& edge) {
  const int32_t x = edge.x >> kFixedShift;
  const int32_t depth = edge.depth >> kFixedShift;
  const int32_t shade = edge.shade >> kFixedShift;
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

// One row's span from its sorted ends, xL <= xR; inlined into both stages, as
// a call per row costs more than a short span's pixels.
[[gnu::always_inline]] inline void drawSpan(int32_t y, int32_t xL, int32_t xR, int32_t zL,
                                            int32_t zR, int32_t sL, int32_t sR) {
  // Faces that reach past a border come from a pass without a view-volume
  // test; their off-screen pixels have no frame offset and are not drawn.
  const int32_t begin = std::max(xL, kScreenLeft);
  const int32_t end = std::min(xR, kScreenRight + 1);
  // No pixel to draw (an empty span, or one wholly off the screen): the steps
  // would go unused.
  if (begin >= end) return;
  const int32_t w = xR - xL + 1;
  const int32_t stepDepth = divTrunc((zR - zL) << kFixedShift, w);
  const int32_t stepShade = divTrunc((sR - sL) << kFixedShift, w);
  // Both accumulators start one step in: the first pixel is not the left end.
  // The off-screen part on the left is skipped with one multiplication.
  const int32_t skipped = begin - xL;
  int32_t depth = (zL << kFixedShift) + stepDepth + skipped * stepDepth;
  int32_t shade = (sL << kFixedShift) + stepShade + skipped * stepShade;
  // A span's pixels are consecutive bytes of one frame row; the row's start
  // is held locally, so the byte stores cannot make the compiler reload it.
  const int32_t rowStart = pixelOffsetCenter[y * kScreenWidth + kScreenLeft] - kScreenLeft;
  int16_t* const depthRow = zBuffer + rowStart;
  uint8_t* const frameRow = backBuffer + rowStart;
  for (int32_t x = begin; x < end; ++x) {
    const int32_t d = depth >> kFixedShift;
    if (d > depthRow[x]) {
      depthRow[x] = static_cast<int16_t>(d);
      frameRow[x] = static_cast<uint8_t>(shade >> kFixedShift);
    }
    depth += stepDepth;
    shade += stepShade;
  }
}

}  // namespace

void gouraudRowsScalar(int32_t first, int32_t last, const GouraudRowEdge& early,
                       const GouraudRowEdge& late) {
  // The walks are held in locals and the ends chosen with selects: through
  // memory, every byte store of a span would make the compiler reload them.
  // Each starts at row first: one multiplication is the additions under
  // 32-bit wrap.
  const int32_t eN = first - early.row, lN = first - late.row;
  int32_t eX = early.x + eN * early.stepX, eZ = early.depth + eN * early.stepDepth,
          eS = early.shade + eN * early.stepShade;
  int32_t lX = late.x + lN * late.stepX, lZ = late.depth + lN * late.stepDepth,
          lS = late.shade + lN * late.stepShade;
  for (int32_t y = first; y <= last; ++y) {
    const bool swapped = (eX >> kFixedShift) > (lX >> kFixedShift);
    const int32_t xL = (swapped ? lX : eX) >> kFixedShift, xR = (swapped ? eX : lX) >> kFixedShift;
    const int32_t zL = (swapped ? lZ : eZ) >> kFixedShift, zR = (swapped ? eZ : lZ) >> kFixedShift;
    const int32_t sL = (swapped ? lS : eS) >> kFixedShift, sR = (swapped ? eS : lS) >> kFixedShift;
    drawSpan(y, xL, xR, zL, zR, sL, sR);
    eX += early.stepX, eZ += early.stepDepth, eS += early.stepShade;
    lX += late.stepX, lZ += late.stepDepth, lS += late.stepShade;
  }
}

namespace {

// The literal two stages: reset, all three edges recorded, then the spans.
// Any triangle, whatever its coordinates.
void fillRecorded(const Corner (&c)[3]) {
  const int32_t bottom = std::max(std::min({c[0].y, c[1].y, c[2].y}), kSmoothBottomRow);
  const int32_t top = std::min(std::max({c[0].y, c[1].y, c[2].y}) - 1, kSmoothTopRow);
  if (bottom > top) return;  // wholly above or below the fill's rows
  for (int32_t y = bottom; y <= top; ++y) {
    edgeLeftX[y] = EDGE_EMPTY;
    edgeRightX[y] = EDGE_EMPTY;
  }
  for (int k = 0; k < 3; ++k) {
    const Corner& a = c[k];
    const Corner& b = c[(k + 1) % 3];
    scanGouraudEdge(a.x, a.y, a.depth, a.shade, b.x, b.y, b.depth, b.shade);
  }
  forEachBandRun(threadRowBands(), bottom, top, [&](int32_t runFirst, int32_t runLast) {
    for (int32_t y = runFirst; y <= runLast; ++y) {
      if (edgeLeftX[y] == EDGE_EMPTY) continue;
      if (edgeRightX[y] == EDGE_EMPTY) edgeRightX[y] = edgeLeftX[y];
      if (edgeLeftX[y] > edgeRightX[y]) {
        std::swap(edgeLeftX[y], edgeRightX[y]);
        std::swap(edgeLeftDepth[y], edgeRightDepth[y]);
        std::swap(edgeLeftShade[y], edgeRightShade[y]);
      }
      drawSpan(y, edgeLeftX[y], edgeRightX[y], edgeLeftDepth[y], edgeRightDepth[y],
               edgeLeftShade[y], edgeRightShade[y]);
    }
  });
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
  Corner a{x0, y0, depth0, shade0};
  Corner b{x1, y1, depth1, shade1};
  // Always walked upward from the lower corner.
  if (a.y > b.y) std::swap(a, b);
  EdgeWalk edge(a, b, std::max(a.y, kSmoothBottomRow));
  // Rows above 98 record nothing, so the walk ends there.
  const int32_t last = std::min(b.y - 1, kSmoothTopRow);
  for (int32_t y = std::max(a.y, kSmoothBottomRow); y <= last; ++y) {
    recordCrossing(y, edge);
    edge.step();
  }
}

void fillGouraudTriangle(Vec3* const* screenCorners, Vec3* const* viewCorners,
                         Vec3* const* normalCorners, const Vec3* light) {
  const int32_t intensities[3] = {cornerIntensity(*normalCorners[0], *light),
                                  cornerIntensity(*normalCorners[1], *light),
                                  cornerIntensity(*normalCorners[2], *light)};
  fillGouraudIntensities(screenCorners, viewCorners, intensities);
}

void fillGouraudIntensities(Vec3* const* screenCorners, Vec3* const* viewCorners,
                            const int32_t intensities[3]) {
  Corner c[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = {screenCorners[k]->x, screenCorners[k]->z, viewCorners[k]->y, intensities[k]};
  }

  // Spanned as the edges are walked where that is exact; else the two stages.
  // Only the rows of this thread's bands.
  const RowBands bands = threadRowBands();
  const auto spanTriangle = [bands](int32_t first, int32_t split, int32_t last,
                                    const EdgeWalk* const (&low)[2],
                                    const EdgeWalk* const (&high)[2]) {
    forEachBandRun(bands, first, last, [&](int32_t runFirst, int32_t runLast) {
      gouraudTriangleRows(runFirst, runLast, split, *low[0], *low[1], *high[0], *high[1]);
    });
  };
  if (!walkTriangleStretches<EdgeWalk>(c, kSmoothBottomRow, kSmoothTopRow, spanTriangle)) {
    fillRecorded(c);
  }
}

}  // namespace marshook
