#pragma once

#include <algorithm>
#include <cstdint>

namespace marshook {

// The row kernels: a stretch of a triangle's rows, first to last, crossed by
// two edges, each given as its 16.16 accumulators at row `row` (at or below
// `first`) and their steps per row. `early` is the edge the literal order records first, so it
// holds the left slot until the row's ends are sorted. Every row is on the
// screen and belongs to the calling thread's bands.
struct FlatRowEdge {
  int32_t row;
  int32_t x, depth;
  int32_t stepX, stepDepth;
};

struct GouraudRowEdge {
  int32_t row;
  int32_t x, depth, shade;
  int32_t stepX, stepDepth, stepShade;
};

struct NormalRowEdge {
  int32_t row;
  int32_t x, depth, nx, ny, nz;
  int32_t stepX, stepDepth, stepNx, stepNy, stepNz;
};

// One row at a time, one pixel at a time: the web build's and the yardstick
// of the vector ones.
void flatRowsScalar(int32_t first, int32_t last, const FlatRowEdge& early, const FlatRowEdge& late,
                    uint8_t colourIndex);
void gouraudRowsScalar(int32_t first, int32_t last, const GouraudRowEdge& early,
                       const GouraudRowEdge& late);
// onScreen: every pixel of the rows' spans is on the screen.
void normalRowsScalar(int32_t first, int32_t last, const NormalRowEdge& early,
                      const NormalRowEdge& late, bool onScreen);

// Rows first to last of a whole triangle: those below split crossed by the
// pair lowEarly and lowLate, the others by highEarly and highLate.
inline void flatTriangleRowsScalar(int32_t first, int32_t last, int32_t split,
                                   const FlatRowEdge& lowEarly, const FlatRowEdge& lowLate,
                                   const FlatRowEdge& highEarly, const FlatRowEdge& highLate,
                                   uint8_t colourIndex) {
  if (first < split)
    flatRowsScalar(first, std::min(last, split - 1), lowEarly, lowLate, colourIndex);
  if (last >= split) flatRowsScalar(std::max(first, split), last, highEarly, highLate, colourIndex);
}
inline void gouraudTriangleRowsScalar(int32_t first, int32_t last, int32_t split,
                                      const GouraudRowEdge& lowEarly, const GouraudRowEdge& lowLate,
                                      const GouraudRowEdge& highEarly,
                                      const GouraudRowEdge& highLate) {
  if (first < split) gouraudRowsScalar(first, std::min(last, split - 1), lowEarly, lowLate);
  if (last >= split) gouraudRowsScalar(std::max(first, split), last, highEarly, highLate);
}

#if MARSHOOK_SIMD
// Several rows set up at once, one per vector lane, and their spans drawn
// many pixels at a time, in the best vectors the processor has (chosen on the
// first call); the scalar kernels where it has none worth having.
void flatTriangleRows(int32_t first, int32_t last, int32_t split, const FlatRowEdge& lowEarly,
                      const FlatRowEdge& lowLate, const FlatRowEdge& highEarly,
                      const FlatRowEdge& highLate, uint8_t colourIndex);
void gouraudTriangleRows(int32_t first, int32_t last, int32_t split, const GouraudRowEdge& lowEarly,
                         const GouraudRowEdge& lowLate, const GouraudRowEdge& highEarly,
                         const GouraudRowEdge& highLate);
#else
inline void flatTriangleRows(int32_t first, int32_t last, int32_t split,
                             const FlatRowEdge& lowEarly, const FlatRowEdge& lowLate,
                             const FlatRowEdge& highEarly, const FlatRowEdge& highLate,
                             uint8_t colourIndex) {
  flatTriangleRowsScalar(first, last, split, lowEarly, lowLate, highEarly, highLate, colourIndex);
}
inline void gouraudTriangleRows(int32_t first, int32_t last, int32_t split,
                                const GouraudRowEdge& lowEarly, const GouraudRowEdge& lowLate,
                                const GouraudRowEdge& highEarly, const GouraudRowEdge& highLate) {
  gouraudTriangleRowsScalar(first, last, split, lowEarly, lowLate, highEarly, highLate);
}
#endif

// The normal fill's rows hold about two pixel pairs each: in vectors they
// came out no faster than one by one.
inline void normalRows(int32_t first, int32_t last, const NormalRowEdge& early,
                       const NormalRowEdge& late, bool onScreen) {
  normalRowsScalar(first, last, early, late, onScreen);
}

}  // namespace marshook
