#pragma once

// Sums of squares of model coordinates and their square roots, in whole
// numbers that cannot wrap: a vertex may hold any 32-bit coordinates, and
// three squares of them (up to 3 * 2^62) already pass INT64_MAX.

#include <cstdint>

namespace marshook {

// x^2 + y^2 + z^2, or UINT64_MAX where it would not fit (never for 32-bit
// coordinates, whose squares sum to at most 3 * 2^62).
inline uint64_t sumOfSquares(int64_t x, int64_t y, int64_t z) {
  using Wide = unsigned __int128;
  auto square = [](int64_t v) {
    const Wide m = v < 0 ? Wide(0) - Wide(v) : Wide(v);  // |INT64_MIN| too
    return m * m;
  };
  const Wide sum = square(x) + square(y) + square(z);  // at most 3 * 2^126
  return sum > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(sum);
}

// The largest r with r * r <= n, by bits: 32 steps, whatever n is.
inline uint64_t floorSqrt(uint64_t n) {
  uint64_t root = 0;
  for (uint64_t bit = uint64_t{1} << 31; bit != 0; bit >>= 1) {
    const uint64_t trial = root | bit;
    if (trial * trial <= n) root = trial;  // trial < 2^32: no wrap
  }
  return root;
}

// The smallest r with r * r >= n.
inline uint64_t ceilSqrt(uint64_t n) {
  const uint64_t root = floorSqrt(n);
  return root * root == n ? root : root + 1;
}

}  // namespace marshook
