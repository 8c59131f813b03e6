#include "raster/normal_fill.h"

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

// Spans step two pixels at a time.
constexpr int kPairShift = kFixedShift + 1;

struct Corner {
  int32_t x, y, depth;
  Vec3 normal;
};

// An edge walked upward from its lower corner, its accumulators at one row.
struct EdgeWalk : NormalRowEdge {
  // a is the lower corner (a.y < b.y); the walk starts at row `first`, at or
  // above a.y. Rows below the screen are stepped over at once: under 32-bit
  // wrap one multiplication gives exactly what the repeated additions would.
  EdgeWalk(const Corner& a, const Corner& b, int32_t first) {
    row = first;
    const int32_t h = b.y - a.y;
    stepX = divTrunc((b.x - a.x) << kFixedShift, h);
    stepDepth = divTrunc((b.depth - a.depth) << kFixedShift, h);
    stepNx = divTrunc((b.normal.x - a.normal.x) << kFixedShift, h);
    stepNy = divTrunc((b.normal.y - a.normal.y) << kFixedShift, h);
    stepNz = divTrunc((b.normal.z - a.normal.z) << kFixedShift, h);
    const int32_t skipped = first - a.y;
    x = (a.x << kFixedShift) + skipped * stepX;
    depth = (a.depth << kFixedShift) + skipped * stepDepth;
    nx = (a.normal.x << kFixedShift) + skipped * stepNx;
    ny = (a.normal.y << kFixedShift) + skipped * stepNy;
    nz = (a.normal.z << kFixedShift) + skipped * stepNz;
  }

  Vec3 normal() const { return {nx >> kFixedShift, ny >> kFixedShift, nz >> kFixedShift}; }

  void step() {
    x += stepX;
    depth += stepDepth;
    nx += stepNx;
    ny += stepNy;
    nz += stepNz;
  }

};

void recordCrossing(int32_t y, const EdgeWalk& edge) {
  if (edgeLeftX[y] == EDGE_EMPTY) {
    edgeLeftX[y] = edge.x >> kFixedShift;
    edgeLeftDepth[y] = edge.depth >> kFixedShift;
    edgeLeftNormal[y + 100] = edge.normal();
  } else {
    edgeRightX[y] = edge.x >> kFixedShift;
    edgeRightDepth[y] = edge.depth >> kFixedShift;
    edgeRightNormal[y + 100] = edge.normal();
  }
}

// pairColour's body, inlined into the span loop: as a call it stood between
// the loop's loads and stores in every pixel pair.
[[gnu::always_inline]] inline int32_t shadePair(int32_t a, int32_t b, int32_t c) {
  const int32_t l = clampedRoot(3 * ((a * a + b * b + c * c) >> 7));
  // A squared length below 128 has no table length: colour 0.
  if (l == 0) return 0;
  const int32_t k = divTrunc(20 * b, l) + 65;
  // No upper clamp: the caller writes the low 8 bits.
  return k < 0 ? 0 : k;
}

}  // namespace

int32_t pairColour(int32_t a, int32_t b, int32_t c) { return shadePair(a, b, c); }

void scanNormalEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t x1, int32_t y1, int32_t depth1,
                    int32_t nx0, int32_t ny0, int32_t nz0, int32_t nx1, int32_t ny1, int32_t nz1) {
  if (y0 == y1) return;
  Corner a{x0, y0, depth0, {nx0, ny0, nz0}};
  Corner b{x1, y1, depth1, {nx1, ny1, nz1}};
  // Always walked upward from the lower corner.
  if (a.y > b.y) std::swap(a, b);
  const int32_t first = std::max(a.y, kSmoothBottomRow);
  EdgeWalk edge(a, b, first);
  // Rows above 98 record nothing, so the walk ends there.
  const int32_t last = std::min(b.y - 1, kSmoothTopRow);
  for (int32_t y = first; y <= last; ++y) {
    recordCrossing(y, edge);
    edge.step();
  }
}

namespace {

// One row's span from its sorted ends, xL <= xR, two pixels at a time;
// inlined into both stages, as a call per row costs more than a short span.
// kMayCross false: the span lies wholly on the screen, and the tests for
// its borders are left out (a tenth of the fill's instructions).
template <bool kMayCross>
[[gnu::always_inline]] inline void drawPairs(int32_t y, int32_t xL, int32_t xR, int32_t zL,
                                             int32_t zR, const Vec3& nL, const Vec3& nR) {
  // Faces that reach past a border come from a pass without a view-volume
  // test; their off-screen pixels have no frame offset and are not drawn.
  // Pairs wholly left of the screen are skipped, in whole pairs so the
  // pairing stays that of the full span.
  const int32_t pairsSkipped = kMayCross && xL < kScreenLeft ? (kScreenLeft - xL) / 2 : 0;
  int32_t x = xL + 2 * pairsSkipped;
  const int32_t end = kMayCross ? std::min(xR, kScreenRight + 1) : xR;
  // No pair to draw: the steps would go unused.
  if (x >= end) return;
  const int32_t w = xR - xL + 1;
  // Steps for a pair of pixels at once.
  const int32_t stepDepth = divTrunc((zR - zL) << kPairShift, w);
  const int32_t stepA = divTrunc((nR.x - nL.x) << kPairShift, w);
  const int32_t stepB = divTrunc((nR.y - nL.y) << kPairShift, w);
  const int32_t stepC = divTrunc((nR.z - nL.z) << kPairShift, w);
  // The accumulators start exactly at the left end; the skipped pairs cost
  // one multiplication each.
  int32_t depth = (zL << kFixedShift) + pairsSkipped * stepDepth;
  int32_t a = (nL.x << kFixedShift) + pairsSkipped * stepA;
  int32_t b = (nL.y << kFixedShift) + pairsSkipped * stepB;
  int32_t c = (nL.z << kFixedShift) + pairsSkipped * stepC;

  // A span's pixels are consecutive bytes of one frame row; the row's start
  // is held locally, so the byte stores cannot make the compiler reload it.
  const int32_t rowStart = pixelOffsetCenter[y * kScreenWidth + kScreenLeft] - kScreenLeft;
  int16_t* const depthRow = zBuffer + rowStart;
  uint8_t* const frameRow = backBuffer + rowStart;
  // The loop tests only a pair's first x, so an odd span also draws xR.
  for (; x < end; x += 2) {
    const int32_t d = depth >> kFixedShift;
    // A pair can straddle a border: its off-screen pixel counts as hidden.
    const bool firstOnScreen = !kMayCross || x >= kScreenLeft;
    const bool secondOnScreen = !kMayCross || x < kScreenRight;
    if (firstOnScreen && d > depthRow[x]) {
      const int32_t k = shadePair(a >> kFixedShift, b >> kFixedShift, c >> kFixedShift);
      depthRow[x] = static_cast<int16_t>(d);
      frameRow[x] = static_cast<uint8_t>(k);
      if (secondOnScreen && d > depthRow[x + 1]) {
        depthRow[x + 1] = static_cast<int16_t>(d);
        frameRow[x + 1] = static_cast<uint8_t>(k);
      }
    } else if (secondOnScreen && d > depthRow[x + 1]) {
      depthRow[x + 1] = static_cast<int16_t>(d);
      frameRow[x + 1] =
          static_cast<uint8_t>(shadePair(a >> kFixedShift, b >> kFixedShift, c >> kFixedShift));
    }
    depth += stepDepth;
    a += stepA;
    b += stepB;
    c += stepC;
  }
}

// An edge's depth and normal accumulators in one vector (the compiler's own,
// plain integers where there are no vectors): four additions, selects and
// shifts in one, so the row loop's state fits in registers, not spilled.
using Lanes = int32_t __attribute__((vector_size(16)));

template <bool kMayCross>
void spanNormalRows(int32_t first, int32_t last, const NormalRowEdge& early,
                    const NormalRowEdge& late) {
  // The walks are held in locals and the ends chosen with selects: through
  // memory, every byte store of a span would make the compiler reload them.
  // Each starts at row first: one multiplication is the additions under
  // 32-bit wrap.
  const int32_t eN = first - early.row, lN = first - late.row;
  const Lanes eStep = {early.stepDepth, early.stepNx, early.stepNy, early.stepNz};
  const Lanes lStep = {late.stepDepth, late.stepNx, late.stepNy, late.stepNz};
  int32_t eX = early.x + eN * early.stepX, lX = late.x + lN * late.stepX;
  Lanes e = Lanes{early.depth, early.nx, early.ny, early.nz} + eN * eStep;
  Lanes l = Lanes{late.depth, late.nx, late.ny, late.nz} + lN * lStep;
  for (int32_t y = first; y <= last; ++y) {
    const bool swapped = (eX >> kFixedShift) > (lX >> kFixedShift);
    const int32_t xL = (swapped ? lX : eX) >> kFixedShift, xR = (swapped ? eX : lX) >> kFixedShift;
    const Lanes left = (swapped ? l : e) >> kFixedShift, right = (swapped ? e : l) >> kFixedShift;
    drawPairs<kMayCross>(y, xL, xR, left[0], right[0], {left[1], left[2], left[3]},
                         {right[1], right[2], right[3]});
    eX += early.stepX, lX += late.stepX;
    e += eStep, l += lStep;
  }
}

}  // namespace

void normalRowsScalar(int32_t first, int32_t last, const NormalRowEdge& early,
                      const NormalRowEdge& late, bool onScreen) {
  if (onScreen) {
    spanNormalRows<false>(first, last, early, late);
  } else {
    spanNormalRows<true>(first, last, early, late);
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
    scanNormalEdge(a.x, a.y, a.depth, b.x, b.y, b.depth, a.normal.x, a.normal.y, a.normal.z,
                   b.normal.x, b.normal.y, b.normal.z);
  }
  forEachBandRun(threadRowBands(), bottom, top, [&](int32_t runFirst, int32_t runLast) {
    for (int32_t y = runFirst; y <= runLast; ++y) {
      if (edgeLeftX[y] == EDGE_EMPTY) continue;
      if (edgeRightX[y] == EDGE_EMPTY) edgeRightX[y] = edgeLeftX[y];
      if (edgeLeftX[y] > edgeRightX[y]) {
        std::swap(edgeLeftX[y], edgeRightX[y]);
        std::swap(edgeLeftDepth[y], edgeRightDepth[y]);
        std::swap(edgeLeftNormal[y + 100], edgeRightNormal[y + 100]);
      }
      drawPairs<true>(y, edgeLeftX[y], edgeRightX[y], edgeLeftDepth[y], edgeRightDepth[y],
                      edgeLeftNormal[y + 100], edgeRightNormal[y + 100]);
    }
  });
}

}  // namespace

void fillNormalTriangle(Vec3* const* screenCorners, Vec3* const* viewCorners,
                        Vec3* const* normalCorners, const Vec3* /*light: the lighting is fixed*/) {
  Corner c[3];
  for (int k = 0; k < 3; ++k) {
    c[k] = {screenCorners[k]->x, screenCorners[k]->z, viewCorners[k]->y, *normalCorners[k]};
  }

  // Every recorded x lies between its edge's corners, so corners on the
  // screen keep every span on it; but only where no edge's height wraps.
  constexpr int32_t kPlainY = 1 << 29;
  const auto onScreen = [](const Corner& k) {
    return k.x >= kScreenLeft && k.x <= kScreenRight && k.y >= -kPlainY && k.y <= kPlainY;
  };
  const bool spansOnScreen = onScreen(c[0]) && onScreen(c[1]) && onScreen(c[2]);

  // Spanned as the edges are walked where that is exact; else the two stages.
  // Only the rows of this thread's bands.
  const RowBands bands = threadRowBands();
  const auto spanRows = [bands, spansOnScreen](int32_t first, int32_t last, const EdgeWalk& early,
                                               const EdgeWalk& late) {
    forEachBandRun(bands, first, last, [&](int32_t runFirst, int32_t runLast) {
      normalRows(runFirst, runLast, early, late, spansOnScreen);
    });
  };
  if (!walkTriangleRows<EdgeWalk>(c, kSmoothBottomRow, kSmoothTopRow, spanRows)) {
    fillRecorded(c);
  }
}

}  // namespace marshook
