#pragma once

#include <algorithm>
#include <cstdint>

namespace marshook {

// The row walk the three fills share for a triangle. Every row between its
// lowest and its highest corner is crossed by exactly two of its edges, so
// the rows can be spanned as the edges are walked, without recording them
// first. The literal order records edge 0->1, then 1->2, then 2->0, and of a
// row's two edges the one recorded first holds the left slot until the row
// is sorted: fillRows(first, last, early, late) gets them in that order.
// Only rows from first to last, at least one, all between bottomRow and
// topRow (the fill's own rows), are handed over.
//
// Edge(lower corner, upper corner, first row) starts an edge's walk at a
// row, which it keeps in its `row`: the long edge crosses both stretches and
// is handed over twice, at the row where it started.
//
// Returns false, having drawn nothing, for a triangle this walk does not
// cover: a flat one, or one with a corner so far out that a recorded x could
// be EDGE_EMPTY itself. The fill then takes the literal two stages.
// The corners' indices from the lowest row to the highest (of two on the
// highest row, the later). False for a triangle the walks do not cover: a
// flat one, or one with a corner so far out that a recorded x could be
// EDGE_EMPTY itself.
template <class Corner>
bool orderCornersByRow(const Corner (&c)[3], int& lo, int& mid, int& hi) {
  // Corner x within this bound keeps every recorded x between its edge's
  // corners (the shifted difference cannot wrap), so never EDGE_EMPTY.
  constexpr int32_t kPlainX = 16383;
  for (int k = 0; k < 3; ++k) {
    if (c[k].x < -kPlainX || c[k].x > kPlainX) return false;
  }
  lo = 0;
  hi = 0;
  for (int k = 1; k < 3; ++k) {
    if (c[k].y < c[lo].y) lo = k;
    if (c[k].y >= c[hi].y) hi = k;
  }
  if (c[lo].y == c[hi].y) return false;
  mid = 3 - lo - hi;
  return true;
}

// The recording order's number of the edge joining corners a and b.
constexpr int edgeNumber(int a, int b) { return a + b == 1 ? 0 : a + b == 3 ? 1 : 2; }

template <class Edge, class Corner, class FillRows>
bool walkTriangleRows(const Corner (&c)[3], int32_t bottomRow, int32_t topRow,
                      FillRows&& fillRows) {
  int lo, mid, hi;
  if (!orderCornersByRow(c, lo, mid, hi)) return false;

  // The long edge from the lowest to the highest corner crosses every row;
  // below the middle corner the edge from the lowest to it is the other one,
  // above it the edge from it to the highest.
  const int32_t bottom = std::max(c[lo].y, bottomRow);
  Edge longEdge(c[lo], c[hi], bottom);
  if (c[mid].y > c[lo].y) {
    Edge lower(c[lo], c[mid], bottom);
    // Clamped before the - 1 so that a corner at INT_MIN cannot wrap it.
    const int32_t last = std::min(c[mid].y, topRow + 1) - 1;
    if (bottom > last) {
      // Wholly below or above the fill's rows.
    } else if (edgeNumber(lo, hi) < edgeNumber(lo, mid)) {
      fillRows(bottom, last, longEdge, lower);
    } else {
      fillRows(bottom, last, lower, longEdge);
    }
  }
  if (c[hi].y > c[mid].y) {
    const int32_t first = std::max(c[mid].y, bottomRow);
    Edge upper(c[mid], c[hi], first);
    const int32_t last = std::min(c[hi].y, topRow + 1) - 1;
    if (first > last) {
      // Wholly below or above the fill's rows.
    } else if (edgeNumber(lo, hi) < edgeNumber(mid, hi)) {
      fillRows(first, last, longEdge, upper);
    } else {
      fillRows(first, last, upper, longEdge);
    }
  }
  return true;
}

// The same walk with both stretches handed over at once, for a kernel that
// sets up several rows at a time: fillTriangle(first, split, last, low,
// high) draws rows first to last, rows below split crossed by the pair
// low[0] (early) and low[1], the others by high[0] and high[1]. A pair whose
// stretch has no rows is a stand-in that is never read.
template <class Edge, class Corner, class FillTriangle>
bool walkTriangleStretches(const Corner (&c)[3], int32_t bottomRow, int32_t topRow,
                           FillTriangle&& fillTriangle) {
  int lo, mid, hi;
  if (!orderCornersByRow(c, lo, mid, hi)) return false;

  const int32_t bottom = std::max(c[lo].y, bottomRow);
  // Clamped before the - 1 so that a corner at INT_MIN cannot wrap it.
  const int32_t last = std::min(c[hi].y, topRow + 1) - 1;
  if (bottom > last) return true;  // wholly below or above the fill's rows
  const int32_t split = std::clamp(c[mid].y, bottom, last + 1);
  const Edge longEdge(c[lo], c[hi], bottom);
  const Edge lower = c[mid].y > c[lo].y ? Edge(c[lo], c[mid], bottom) : longEdge;
  const Edge upper =
      c[hi].y > c[mid].y ? Edge(c[mid], c[hi], std::max(c[mid].y, bottomRow)) : longEdge;
  const bool longFirstBelow = edgeNumber(lo, hi) < edgeNumber(lo, mid);
  const bool longFirstAbove = edgeNumber(lo, hi) < edgeNumber(mid, hi);
  const Edge* const low[2] = {longFirstBelow ? &longEdge : &lower,
                              longFirstBelow ? &lower : &longEdge};
  const Edge* const high[2] = {longFirstAbove ? &longEdge : &upper,
                               longFirstAbove ? &upper : &longEdge};
  fillTriangle(bottom, split, last, low, high);
  return true;
}

}  // namespace marshook
