#include "geometry/camera.h"

#include <gtest/gtest.h>

namespace marshook {
namespace {

struct VolumeCase {
  int32_t focalDistance;
  Vec3 point;
  int inside;
};

// With the eye at the origin looking down -y: the sides open with slope 1
// from f behind the eye, every bound inclusive; the near (100) and far
// (-1300) limits stay put whatever f is.
TEST(ViewVolumeTest, BoundsAreInclusiveAndTheDepthLimitsFixed) {
  const VolumeCase cases[] = {
      {100, {0, 100, 0}, 1},
      {100, {1, 100, 0}, 0},
      {100, {0, 101, 0}, 0},
      {100, {1399, -1299, 0}, 1},
      {100, {-1399, -1299, 1399}, 1},
      {100, {1400, -1299, 0}, 0},
      {100, {-1400, -1299, 0}, 0},
      {100, {0, -1299, -1400}, 0},
      {100, {0, -1299, 1400}, 0},
      {100, {0, -1299, -1399}, 1},
      {100, {0, -1300, 0}, 0},
      {100, {51, 0, 0}, 1},
      {100, {100, 0, -100}, 1},
      {100, {101, 0, 0}, 0},
      {100, {0, 0, -101}, 0},
      // A wider camera widens the sides but moves neither limit.
      {300, {0, 101, 0}, 0},
      {300, {199, 100, 0}, 1},
      {300, {200, 100, 0}, 1},
      {300, {201, 100, 0}, 0},
      {300, {0, -1300, 0}, 0},
      {300, {1599, -1299, -1599}, 1},
      // A narrower one puts its apex in front of the near limit.
      {50, {0, 100, 0}, 0},
      {50, {0, 50, 0}, 1},
      {50, {0, 51, 0}, 0},
  };
  for (const VolumeCase& c : cases) {
    EXPECT_EQ(inViewVolume(Camera{c.focalDistance}, c.point), c.inside)
        << "f " << c.focalDistance << " point (" << c.point.x << ", " << c.point.y << ", "
        << c.point.z << ")";
  }
}

struct ProjectionCase {
  Vec3 point;
  int32_t screenX;
  int32_t screenY;
};

TEST(ProjectVertexTest, TruncatesTowardZeroAndTakesDepthOneAtOrBehindTheEye) {
  const ProjectionCase cases[] = {
      {{50, -200, -30}, 50, -30},
      {{160, -200, 100}, 160, 100},
      {{1, -3, -1}, 66, -66},  // -200 / 3 is -66, not -67
      {{-1, -3, 1}, -66, 66},
      {{2, -3, -2}, 133, -133},
      {{1, -201, -1}, 0, 0},
      // Level with the eye or behind it: depth 1.
      {{5, 0, -2}, 1000, -400},
      {{5, 7, -2}, 1000, -400},
      {{5, -1, -2}, 1000, -400},
      // The products are 32-bit: past 2^31 / 200 they wrap.
      {{10737418, 0, 0}, 2147483600, 0},
      {{10737419, 0, -10737419}, -2147483496, 2147483496},
  };
  const Camera camera{100};
  for (const ProjectionCase& c : cases) {
    Vec3 screen{7, NOT_PROJECTED, 9};
    projectVertex(camera, c.point, screen);
    EXPECT_EQ(screen, (Vec3{c.screenX, 0, c.screenY}))
        << "point (" << c.point.x << ", " << c.point.y << ", " << c.point.z << ")";
  }
}

TEST(ProjectVertexTest, AProjectedVertexIsNotProjectedAgainInThePass) {
  const Camera camera{100};
  Vec3 screen{0, NOT_PROJECTED, 0};
  projectVertex(camera, {50, -200, -30}, screen);
  ASSERT_EQ(screen, (Vec3{50, 0, -30}));
  projectVertex(camera, {1, -3, -1}, screen);
  EXPECT_EQ(screen, (Vec3{50, 0, -30}));

  // Only the marker value itself asks for a projection.
  Vec3 stale{11, 31999, 12};
  projectVertex(camera, {1, -3, -1}, stale);
  EXPECT_EQ(stale, (Vec3{11, 31999, 12}));
}

TEST(ProjectVertexTest, FocalDistanceScalesTheProjection) {
  Vec3 screen{0, NOT_PROJECTED, 0};
  projectVertex(Camera{50}, {30, -60, -7}, screen);
  EXPECT_EQ(screen, (Vec3{50, 0, -11}));  // 3000 / 60, -700 / 60
}

}  // namespace
}  // namespace marshook
