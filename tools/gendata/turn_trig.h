#pragma once

#include <cstdint>

namespace marshook::gendata {

// Sine and cosine in integers only, so that the committed data comes out the
// same from every compiler and maths library. An angle is a fraction of a
// turn in units of 2^-32; results are scaled by 2^30.
constexpr int kTrigShift = 30;
constexpr int64_t kTrigOne = int64_t{1} << kTrigShift;

// Angle of k / n of a turn, truncated to the unit.
constexpr uint32_t turnFraction(int64_t k, int64_t n) {
  return static_cast<uint32_t>((static_cast<__int128>(k) << 32) / n);
}

int64_t sinTurn(uint32_t angle);
int64_t cosTurn(uint32_t angle);

// v / 2^shift rounded to the nearest integer, halves upwards.
constexpr int32_t roundShift(__int128 v, int shift) {
  return static_cast<int32_t>((v + (static_cast<__int128>(1) << (shift - 1))) >> shift);
}

}  // namespace marshook::gendata
