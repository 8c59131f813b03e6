#pragma once

#include <cstdint>

#include "display/surface.h"
#include "math/math_tables.h"

namespace marshook {

// The two smooth fills use rows -100 to 98 only: the top screen row is never
// drawn by them.
constexpr int32_t kSmoothBottomRow = kScreenBottom;
constexpr int32_t kSmoothTopRow = kScreenTop - 1;

// sqrtTable read with a squared length that is 32-bit and so can wrap
// negative or land past the table for long vectors: such an index reads the
// nearest entry instead of memory outside the table.
inline uint8_t clampedRoot(int32_t index) {
  if (index < 0) return mathTables.sqrtTable[0];
  if (index >= kSqrtTableSize) return mathTables.sqrtTable[kSqrtTableSize - 1];
  return mathTables.sqrtTable[index];
}

}  // namespace marshook
