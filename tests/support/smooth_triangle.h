#pragma once

#include <cstdint>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "display/surface.h"
#include "math/vec3.h"

namespace marshook::testing {

// One corner as the smooth fills read it.
struct SmoothCorner {
  int32_t x = 0;  // screen x
  int32_t y = 0;  // screen y
  int32_t depth = 0;
  Vec3 normal;
};

// A triangle laid out the way the smooth pass hands a face to a fill.
class SmoothTriangle {
 public:
  SmoothTriangle(const SmoothCorner& a, const SmoothCorner& b, const SmoothCorner& c) {
    const SmoothCorner corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      corners_[k] = corners[k];
      screen_[k] = {corners[k].x, 0, corners[k].y};
      view_[k] = {0, corners[k].depth, 0};
      normals_[k] = corners[k].normal;
      screenCorners[k] = &screen_[k];
      viewCorners[k] = &view_[k];
      normalCorners[k] = &normals_[k];
    }
  }
  SmoothTriangle(const SmoothTriangle& other)
      : SmoothTriangle(other.corners_[0], other.corners_[1], other.corners_[2]) {}
  SmoothTriangle& operator=(const SmoothTriangle&) = delete;

  const SmoothCorner& corner(int k) const { return corners_[k]; }

  Vec3* screenCorners[3];
  Vec3* viewCorners[3];
  Vec3* normalCorners[3];

 private:
  SmoothCorner corners_[3];
  Vec3 screen_[3];
  Vec3 view_[3];
  Vec3 normals_[3];
};

// Where (x, y) lives in the frame, computed without the offset table.
inline int32_t frameOffset(int32_t x, int32_t y) { return (99 - y) * kScreenWidth + 160 + x; }

inline bool onScreenColumn(int32_t x) { return x >= kScreenLeft && x <= kScreenRight; }

// A copy of the frame and depth buffer, to draw a reference into or to compare.
struct FrameCopy {
  std::vector<uint8_t> colour = std::vector<uint8_t>(kFrameBytes);
  std::vector<int16_t> depth = std::vector<int16_t>(kFrameBytes);

  static FrameCopy ofSurface() {
    FrameCopy copy;
    std::memcpy(copy.colour.data(), backBuffer, kFrameBytes);
    std::memcpy(copy.depth.data(), zBuffer, sizeof zBuffer);
    return copy;
  }
  void toSurface() const {
    std::memcpy(backBuffer, colour.data(), kFrameBytes);
    std::memcpy(zBuffer, depth.data(), sizeof zBuffer);
  }
  bool operator==(const FrameCopy&) const = default;
};

// A surface with a depth already there, so the fills' depth tests get exercised.
inline FrameCopy scatteredDepthFrame(uint32_t seed) {
  std::mt19937 random(seed);
  FrameCopy frame;
  for (int i = 0; i < kFrameBytes; ++i) {
    frame.colour[i] = static_cast<uint8_t>(random());
    frame.depth[i] = random() % 4 == 0 ? static_cast<int16_t>(-static_cast<int32_t>(random() % 1500))
                                       : kDepthReset;
  }
  return frame;
}

// Triangles that reach past the screen's borders, some by far, mixed with
// ordinary ones.
inline std::vector<SmoothTriangle> hostileTriangles(uint32_t seed) {
  const Vec3 up{0, 900, 300}, side{700, -200, 400}, away{-100, -800, 500};
  std::vector<SmoothTriangle> list = {
      // Past the right border, and the pair at 159 in row -100 (the frame's last byte).
      {{100, -20, -400, up}, {400, 10, -300, side}, {120, 60, -500, away}},
      {{150, -100, -300, up}, {171, -100, -200, side}, {160, -90, -250, away}},
      {{158, -100, -300, up}, {170, -95, -200, side}, {159, -80, -250, away}},
      // Past the left border, straddling pairs included.
      {{-400, -30, -300, side}, {-100, 0, -350, up}, {-161, 70, -200, away}},
      {{-161, 0, -300, up}, {-150, 0, -200, side}, {-161, 20, -250, away}},
      {{-162, -50, -300, up}, {-140, -45, -200, side}, {-163, -30, -250, away}},
      // Far past both borders and far above and below the screen.
      {{-100000, -50, -400, up}, {100000, 0, -300, side}, {0, 80, -500, away}},
      {{100000, -60, -300, side}, {100, 40, -200, up}, {160, 50, -250, away}},
      {{-100000, 30, -300, side}, {-200, -40, -200, up}, {-150, 90, -250, away}},
      {{-300, -5000, -900, up}, {300, 5000, -100, side}, {40, 200, -400, away}},
      {{-20, -200000, -900, up}, {10, 150000, -100, side}, {-170, 3, -400, away}},
      // Tall enough to cover every row at once.
      {{-500, -150, -600, up}, {500, -150, -600, side}, {0, 150, -300, away}},
      // Out to the first and last columns but not past them, odd and even
      // widths: spans drawn without the border tests.
      {{-160, -100, -300, up}, {159, -20, -200, side}, {-160, 98, -250, away}},
      {{159, -60, -300, side}, {-160, 30, -200, up}, {159, 99, -250, away}},
      {{-159, -10, -300, away}, {158, 5, -200, up}, {-160, 12, -250, side}},
  };
  std::mt19937 random(seed);
  auto value = [&](int32_t low, int32_t high) {
    return static_cast<int32_t>(low + static_cast<int64_t>(random() % (high - low + 1)));
  };
  auto corner = [&] {
    return SmoothCorner{value(-500, 500), value(-300, 300), value(-1500, -10),
                        {value(-1000, 1000), value(-1000, 1000), value(-1000, 1000)}};
  };
  for (int i = 0; i < 300; ++i) {
    const SmoothCorner a = corner(), b = corner(), c = corner();
    list.push_back({a, b, c});
  }
  return list;
}

// Corners at the ends of the 32-bit range: heights and differences that wrap,
// INT_MIN divided by -1, squared lengths that wrap. Too long to walk row by
// row; the fills must still finish without a trap or a stray write.
inline std::vector<SmoothTriangle> extremeTriangles() {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const Vec3 huge{kMax, kMin, kMax}, tiny{0, 1, 0}, low{kMin, kMin, kMin};
  return {
      // y1 - y0 wraps to -1 while x1 - x0 shifted left is INT_MIN.
      {{0, kMin, 0, huge}, {-32768, kMax, 0, low}, {100, 0, -100, tiny}},
      {{kMin, kMin, kMin, low}, {kMax, kMax, kMax, huge}, {kMin, kMax, kMax, tiny}},
      {{kMax, -50, kMax, huge}, {kMin, 50, kMin, low}, {0, 0, 0, huge}},
      {{-20, kMin + 1, -300, huge}, {30, kMax - 1, -300, huge}, {0, 90, -300, low}},
      {{kMin, 98, -30000, low}, {kMax, 98, 30000, huge}, {0, -100, 0, tiny}},
  };
}

}  // namespace marshook::testing
