#include "raster/row_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "display/surface.h"
#include "math/fixed.h"
#include "raster/flat_fill.h"
#include "raster/gouraud_fill.h"
#include "support/headless_display.h"
#include "support/smooth_triangle.h"
#include "support/vector_targets.h"

namespace marshook {
namespace {

using testing::FrameCopy;
using testing::SmoothCorner;
using testing::SmoothTriangle;

#ifdef MARSHOOK_SANITIZED_TESTS
constexpr int kRandomTriangles = 4000;
#else
constexpr int kRandomTriangles = 100000;
#endif

// The vector kernels divide a span's steps in double precision and truncate.
// For every divisor a span can have (1 to 65536: the width of two ends read
// from 16.16 accumulators) and numerators at the ends of the 32-bit range
// and on either side of multiples of the divisor, the truncated double
// quotient is the 32-bit signed division's.
TEST(RowKernelsTest, TruncatedDoubleQuotientsAreTheIntegerOnes) {
  for (int32_t w = 1; w <= 65536; ++w) {
    const int32_t top = INT_MAX / w * w;
    const int32_t numerators[] = {INT_MIN, INT_MIN + 1, -top - 1, -top, -top + 1,    -w - 1,
                                  -w,      -w + 1,      -1,       0,    1,           w - 1,
                                  w,       w + 1,       top - 1,  top,  INT_MAX - 1, INT_MAX};
    for (const int32_t n : numerators) {
      const int32_t q = static_cast<int32_t>(std::trunc(static_cast<double>(n) / w));
      ASSERT_EQ(q, divTrunc(n, w)) << n << " / " << w;
    }
  }
}

// Triangles of every size on and off the screen: corners within the walk's
// reach (up to 16383 columns out) and beyond it, depths that wrap when
// shifted, normals of every length.
std::vector<SmoothTriangle> randomTriangles(uint32_t seed, int count) {
  std::mt19937 random(seed);
  const auto in = [&](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  const Vec3 normals[] = {{0, 900, 300}, {700, -200, 400}, {-100, -800, 500}, {0, 200, 0}};
  std::vector<SmoothTriangle> list;
  list.reserve(count);
  for (int n = 0; n < count; ++n) {
    // Mostly small ones, as a model's faces; the costly big ones rarely.
    int kind = n % 16;
    if (kind == 14 && n % 64 != 14) kind = 0;
    if (kind == 15 && n % 256 != 15) kind = 9;
    SmoothCorner c[3];
    const int32_t cx = in(-200, 200), cy = in(-130, 130);
    for (int k = 0; k < 3; ++k) {
      int32_t x = cx + in(-6, 6), y = cy + in(-6, 6), depth = in(-2000, -10);
      switch (kind) {
        case 9:
        case 10:  // medium
          x = cx + in(-30, 30), y = cy + in(-30, 30);
          break;
        case 11:  // depths that wrap when shifted
          x = cx + in(-40, 40), y = cy + in(-40, 40), depth = in(-40000, 40000);
          break;
        case 12:  // long and thin, far past the borders but within the walk's reach
          x = in(-16383, 16383), y = cy + in(-8, 8);
          break;
        case 13:  // past the walk's reach
          x = in(-100000, 100000), y = cy + in(-8, 8), depth = in(-32768, 32767);
          break;
        case 14:  // large
          x = cx + in(-120, 120), y = cy + in(-90, 90);
          break;
        case 15:  // anywhere
          x = in(-100000, 100000), y = in(-2000, 2000), depth = in(-32768, 32767);
          break;
        default:
          break;
      }
      const Vec3& normal = normals[in(0, 3)];
      c[k] = {x, y, depth, {normal.x + in(-50, 50), normal.y + in(-50, 50), normal.z}};
    }
    list.emplace_back(c[0], c[1], c[2]);
  }
  return list;
}

// The triangles through the flat and the Gouraud fill in turn, one over
// another (the normal fill has only its scalar kernel). Each kind of
// triangle goes through both.
void drawAll(const std::vector<SmoothTriangle>& triangles) {
  const Vec3 light{0, 200, 0};
  for (size_t n = 0; n < triangles.size(); ++n) {
    const SmoothTriangle& t = triangles[n];
    if ((n / 8) % 2 == 0) {
      fillFlatPolygon(t.screenCorners, t.viewCorners, 2, static_cast<int32_t>(n));
    } else {
      fillGouraudTriangle(t.screenCorners, t.viewCorners, t.normalCorners, &light);
    }
  }
}

class RowKernelTargetsTest : public testing::HeadlessDisplayTest {};

// The processor's vector extensions each have their target among those tested.
TEST_F(RowKernelTargetsTest, EveryTargetTheProcessorRunsIsTested) {
#if MARSHOOK_SIMD && HWY_ARCH_X86
  std::vector<int64_t> tested;
  for (const testing::KernelTarget& t : testing::kernelTargets()) tested.push_back(t.target);
  const auto has = [&](int64_t target) {
    return std::find(tested.begin(), tested.end(), target) != tested.end();
  };
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse4.2")) {
    EXPECT_TRUE(has(HWY_SSE4));
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("fma")) {
    EXPECT_TRUE(has(HWY_AVX2));
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
    EXPECT_TRUE(has(HWY_AVX3));
  }
  EXPECT_GE(tested.size(), 2u) << "no vector target to test on this processor";
#else
  GTEST_SKIP() << "built without the vector kernels";
#endif
}

// Every vector target draws exactly the scalar kernels' frame.
TEST_F(RowKernelTargetsTest, EveryTargetDrawsTheScalarFrame) {
  const std::vector<SmoothTriangle> triangles = randomTriangles(20261221, kRandomTriangles);
  const FrameCopy start = testing::scatteredDepthFrame(21);
  const std::vector<testing::KernelTarget> targets = testing::kernelTargets();
  FrameCopy scalar;
  for (const testing::KernelTarget& t : targets) {
    const testing::ForcedTarget forced(t.target);
    start.toSurface();
    drawAll(triangles);
    const FrameCopy frame = FrameCopy::ofSurface();
    if (t.name == "scalar") {
      scalar = frame;
      EXPECT_GT(std::count_if(frame.depth.begin(), frame.depth.end(),
                              [](int16_t d) { return d != kDepthReset; }),
                kFrameBytes / 2);
      continue;
    }
    EXPECT_TRUE(frame == scalar) << t.name << " draws another frame";
  }
}

}  // namespace
}  // namespace marshook
