#include "raster/row_bands.h"

#include <cassert>

namespace marshook {
namespace {

// Each drawing thread has its own; a fill reads it once per triangle.
thread_local RowBands threadBands;

}  // namespace

void setThreadRowBands(RowBands bands) {
  assert(bands.count >= 1 && bands.index >= 0 && bands.index < bands.count && bands.shift >= 0 &&
         bands.shift < 8);
  threadBands = bands;
}

RowBands threadRowBands() { return threadBands; }

}  // namespace marshook
