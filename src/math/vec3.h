#pragma once

#include <cstdint>

#include "math/fixed.h"

namespace marshook {

// Every point, offset, light and normal of the renderer. Components are
// signed 32-bit and wrap on overflow (the core is built with -fwrapv).
struct Vec3 {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

  friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

constexpr Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

constexpr Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Component-wise, truncating toward zero: (-3, 3, -1) / 2 is (-1, 1, 0).
constexpr Vec3 operator/(const Vec3& a, int32_t n) {
  return {divTrunc(a.x, n), divTrunc(a.y, n), divTrunc(a.z, n)};
}

constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

constexpr int32_t dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace marshook
