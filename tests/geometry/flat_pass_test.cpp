#include "geometry/flat_pass.h"

#include <gtest/gtest.h>

namespace marshook {
namespace {

struct ShadeCase {
  const char* what;
  Vec3 c0, c1, c2;
  Vec3 light;
  int shade;
};

// flatShade reads only the view corners 0 to 2.
int shadeOf(Vec3 c0, Vec3 c1, Vec3 c2, const Vec3& light) {
  Face face;
  face.cornerCount = 3;
  face.viewCorners[0] = &c0;
  face.viewCorners[1] = &c1;
  face.viewCorners[2] = &c2;
  return flatShade(face, light);
}

TEST(FlatShadeTest, ShadeFollowsTheAngleToTheLight) {
  const ShadeCase cases[] = {
      // n = (0, 256, 0) toward the light: q = 256, capped at 254.
      {"facing", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {0, 300, 0}, 254},
      // 45 degrees: D = 16 * sqrt(1250) = 565.6 truncated, q = 102400 / 565.
      {"45 degrees", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {400, 300, 0}, 181},
      // n = (0, 1600, -800), nn = 12500, ll = 1914, D = 4891.
      {"tilted", {0, -400, 0}, {0, -380, 40}, {40, -400, 0}, {0, 300, 0}, 228},
      // Turned away from the light: a negative q gives 0.
      {"away", {0, -100, 0}, {16, -100, 0}, {0, -100, 16}, {0, 300, 0}, 0},
      // Edge-on to the light: dot 0.
      {"grazing", {0, -100, 0}, {0, -100, 16}, {0, -84, 0}, {0, 300, 0}, 0},
      // A normal shorter than 16 scales to nn = 0: D is 0, so no light.
      {"tiny face", {0, -100, 0}, {0, -100, 15}, {1, -100, 0}, {0, 300, 0}, 0},
      // A light on the first corner: ll = 0.
      {"light on corner", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {0, -100, 0}, 0},
      // |n| = 46341 wraps its square negative; a light 46341 away, ll.
      // Neither may reach a square root.
      {"normal too long", {0, -100, 0}, {46341, -100, 0}, {0, -99, 0}, {0, -100, 100}, 0},
      {"light too far", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {0, 46241, 0}, 0},
  };
  for (const ShadeCase& c : cases) {
    EXPECT_EQ(shadeOf(c.c0, c.c1, c.c2, c.light), c.shade) << c.what;
  }
}

}  // namespace
}  // namespace marshook
