#pragma once

#include <cstdint>
#include <limits>

namespace marshook {

// 16.16 fixed point: 65536 stands for 1.0.
constexpr int kFixedShift = 16;

// v scaled by a table value: a 32-bit product, then an arithmetic shift that
// rounds toward minus infinity (-1 scaled by sinTable[1] is -1, not 0).
constexpr int32_t scaleFixed(int32_t v, int32_t t) { return (v * t) >> kFixedShift; }

// Signed division truncating toward zero, as the renderer uses everywhere.
// INT_MIN / -1 has no 32-bit quotient and traps on x86; wrapped arithmetic
// gives INT_MIN, so that is what we return. The divisor must not be zero.
constexpr int32_t divTrunc(int32_t n, int32_t d) {
  if (d == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(n));
  return n / d;
}

}  // namespace marshook
