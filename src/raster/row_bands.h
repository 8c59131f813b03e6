#pragma once

#include <algorithm>
#include <cstdint>

#include "display/surface.h"

namespace marshook {

// Rows are grouped in bands of 16 frame rows (or 8: fine bands), counted
// from the top of the frame as memory holds it: screen row y lies in band
// (99 - y) / 16, so band 0 is the screen rows 99 down to 84 and band 12 the
// last eight, -93 down to -100. A thread drawing with {index, count} draws
// only the rows of the bands with band % count == index: count threads with
// the indices 0 to count - 1 draw every row exactly once between them, and
// since a row's pixels depend only on the triangles drawn into it and their
// order, the frame is the one a single thread draws. Interleaved bands share
// out the rows of a model that fills only part of the screen evenly.
constexpr int32_t kRowBandShift = 4;
constexpr int32_t kFineRowBandShift = 3;

struct RowBands {
  int32_t index = 0;  // 0 to count - 1
  int32_t count = 1;  // at least 1
  int32_t shift = kRowBandShift;  // bands of 1 << shift rows
};

constexpr int32_t rowBandOf(int32_t screenRow, int32_t shift = kRowBandShift) {
  return (kScreenTop - screenRow) >> shift;
}

// How many bands of 1 << shift rows the frame has.
constexpr int32_t rowBandCount(int32_t shift) { return (kScreenHeight + (1 << shift) - 1) >> shift; }

// The most bands a frame is cut into: its fine bands.
constexpr int32_t kMostRowBands = rowBandCount(kFineRowBandShift);

// The bands the calling thread's fills draw; every row until set otherwise.
void setThreadRowBands(RowBands bands);
RowBands threadRowBands();

// Calls draw(first, last) for each run of screen rows from `first` to `last`
// (first <= last, both on the screen) that the bands draw, lowest rows
// first. Costs nothing per row: a run is a whole band or part of one.
// Inlined, so that one thread's fills call their row kernel directly.
template <class Draw>
[[gnu::always_inline]] inline void forEachBandRun(RowBands bands, int32_t first, int32_t last, Draw&& draw) {
  if (bands.count == 1) {
    draw(first, last);
    return;
  }
  // The lowest screen rows have the highest band numbers.
  const int32_t highBand = rowBandOf(first, bands.shift);
  const int32_t lowBand = rowBandOf(last, bands.shift);
  const int32_t height = 1 << bands.shift;
  // The highest band not above highBand with band % count == index.
  int32_t band = highBand - ((highBand - bands.index) % bands.count + bands.count) % bands.count;
  for (; band >= lowBand; band -= bands.count) {
    const int32_t bandTop = kScreenTop - band * height;
    const int32_t runFirst = std::max(first, bandTop - (height - 1));
    const int32_t runLast = std::min(last, bandTop);
    draw(runFirst, runLast);
  }
}

}  // namespace marshook
