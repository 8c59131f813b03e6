#include "geometry/placement.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace marshook {
namespace {

// An object holding just vertices, as the loader would leave it.
ModelObject objectOf(const std::vector<Vec3>& vertices) {
  ModelObject object;
  object.vertexCount = static_cast<int32_t>(vertices.size());
  object.objectVertices = std::make_unique<Vec3[]>(vertices.size() + 1);
  object.viewVertices = std::make_unique<Vec3[]>(vertices.size() + 1);
  for (size_t i = 0; i < vertices.size(); ++i) object.objectVertices[i] = vertices[i];
  return object;
}

struct PlacementCase {
  int32_t distance, polar, azimuth;
  Vec3 eye;
  Vec3 origin, up50, right50;  // where (0,0,0), (0,0,50) and (50,0,0) land
};

TEST(PlacementTest, EyeOffsetAndPlacedPoints) {
  const PlacementCase cases[] = {
      // sinTable[64] is 65535, one short of 1.0: the eye sits at 399.
      {400, 64, 0, {399, 0, 0}, {0, -399, 0}, {0, -399, 50}, {0, -349, 0}},
      // From straight above: the model's +x turns into screen down.
      {400, 0, 0, {0, 0, 400}, {0, -400, 0}, {0, -350, 0}, {0, -400, -49}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "polar " << c.polar << " azimuth " << c.azimuth);
    const Vec3 eye = eyeOffset(c.distance, c.polar, c.azimuth);
    EXPECT_EQ(eye, c.eye);
    ModelObject object = objectOf({{0, 0, 0}, {0, 0, 50}, {50, 0, 0}});
    placeVertices(object, eye, c.polar, c.azimuth);
    EXPECT_EQ(object.viewVertices[0], c.origin);
    EXPECT_EQ(object.viewVertices[1], c.up50);
    EXPECT_EQ(object.viewVertices[2], c.right50);
    EXPECT_EQ(object.viewVertices[3], (Vec3{}));  // the spare is not touched
  }
}

TEST(PlacementTest, AnglesWrapByTheirLowEightBits) {
  const std::vector<Vec3> points = {{0, 0, 0}, {37, -81, 12}, {-200, 150, -90}, {16000, 0, -16000}};
  const Vec3 eye = eyeOffset(380, 67, -61);
  EXPECT_EQ(eye, eyeOffset(380, 67, 195));
  EXPECT_EQ(eye, eyeOffset(380, 67 + 256, 195 - 512));
  ModelObject negative = objectOf(points);
  ModelObject positive = objectOf(points);
  placeVertices(negative, eye, 67, -61);
  placeVertices(positive, eye, 67, 195);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(negative.viewVertices[i], positive.viewVertices[i]) << "vertex " << i;
  }
}

TEST(PlacementTest, EachRotationSumsItsProductsBeforeOneShift) {
  // Azimuth 32, polar 96: 45-degree turns, where separate shifts would round
  // each product down on its own. Worked by hand from the table entries
  // sin = cos = 46340 at 32 and sin 46340, cos -46340 at 96.
  ModelObject object = objectOf({{1, 1, 1}, {-1, 0, 0}});
  placeVertices(object, Vec3{}, 96, 32);
  // beta 32, gamma 32:
  // (1,1,1): x1 = (46340 - 46340) >> 16 = 0; y1 = 92680 >> 16 = 1;
  //          y2 = (46340 - 46340) >> 16 = 0; z2 = 92680 >> 16 = 1.
  EXPECT_EQ(object.viewVertices[0], (Vec3{0, 0, 1}));
  // (-1,0,0): x1 = -46340 >> 16 = -1; y1 = -1;
  //           y2 = -46340 >> 16 = -1; z2 = -1.
  EXPECT_EQ(object.viewVertices[1], (Vec3{-1, -1, -1}));
}

struct WindingCase {
  Vec3 s0, s1, s2;
  bool clockwise;
};

TEST(PlacementTest, OnlyClockwiseCornersAreFrontFacing) {
  // Screen x in x, screen y (upwards) in z.
  const WindingCase cases[] = {
      {{0, 0, 0}, {0, 0, 32}, {32, 0, 0}, true},     // c = -1024
      {{0, 0, 0}, {32, 0, 0}, {0, 0, 32}, false},    // c = 1024
      {{0, 0, 0}, {10, 0, 10}, {20, 0, 20}, false},  // edge-on, c = 0
      {{5, 0, 5}, {5, 0, 6}, {6, 0, 5}, true},       // c = -1
  };
  for (const WindingCase& c : cases) {
    Vec3 s0 = c.s0, s1 = c.s1, s2 = c.s2;
    Vec3* corners[4] = {&s0, &s1, &s2, nullptr};
    EXPECT_EQ(isClockwise(corners), c.clockwise)
        << "(" << c.s1.x << ", " << c.s1.z << ") (" << c.s2.x << ", " << c.s2.z << ")";
  }
}

}  // namespace
}  // namespace marshook
