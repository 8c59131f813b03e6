#include "raster/edge_buffers.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "raster/flat_fill.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"
#include "support/headless_display.h"
#include "support/literal_flat_fill.h"
#include "support/literal_smooth_fills.h"
#include "support/smooth_triangle.h"

namespace marshook {
namespace {

using testing::FrameCopy;
using testing::SmoothTriangle;

// Every row of every buffer holding a whole-screen span, nearer than
// anything, as a fill of some earlier polygon might have left it.
void leaveStaleSpans() {
  for (int32_t y = -100; y <= 99; ++y) {
    edgeLeftX[y] = -160;
    edgeRightX[y] = 159;
    edgeLeftDepth[y] = edgeRightDepth[y] = 30000;
    edgeLeftShade[y] = edgeRightShade[y] = 77;
    edgeLeftNormal[y + 100] = edgeRightNormal[y + 100] = {0, 1000, 0};
  }
}

class EdgeBuffersTest : public testing::HeadlessDisplayTest {};

// What a fill leaves in the buffers never draws: before every triangle the
// buffers hold a stale span in every row, and the frame stays that of the
// literal fills, which keep their own rows.
TEST_F(EdgeBuffersTest, AStaleValueLeftInARowNeverDraws) {
  const Vec3 light{0, 200, 0};
  std::vector<SmoothTriangle> triangles = {
      // Spanned as walked, and through the recorded stages (a corner too far
      // out for the walk), a sliver and one above the screen.
      {{-30, -20, -300, {0, 900, 0}}, {40, 35, -200, {500, 500, 0}}, {10, 60, -250, {0, 0, 900}}},
      {{-100000, 10, -300, {0, 900, 0}},
       {50, -40, -200, {500, 500, 0}},
       {20, 70, -250, {0, 0, 900}}},
      {{0, -90, -300, {0, 900, 0}}, {1, 90, -300, {0, 900, 0}}, {2, -90, -300, {0, 900, 0}}},
      {{0, 120, -300, {0, 900, 0}}, {50, 150, -300, {0, 900, 0}}, {-50, 140, -300, {0, 900, 0}}},
  };
  FrameCopy expected = testing::scatteredDepthFrame(9);
  expected.toSurface();
  testing::LiteralFlatFill flatReference;
  flatReference.frame = expected.colour;
  flatReference.depth = expected.depth;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const SmoothTriangle& t = triangles[i];
    std::vector<testing::FlatCorner> corners;
    for (int k = 0; k < 3; ++k)
      corners.push_back({t.corner(k).x, t.corner(k).y, t.corner(k).depth});
    leaveStaleSpans();
    fillFlatPolygon(t.screenCorners, t.viewCorners, 2, 5);
    flatReference.fill(corners, 5);
    ASSERT_EQ(FrameCopy::ofSurface().colour, flatReference.frame) << "flat, triangle " << i;
    ASSERT_EQ(FrameCopy::ofSurface().depth, flatReference.depth) << "flat, triangle " << i;
  }
  expected = FrameCopy::ofSurface();
  for (size_t i = 0; i < triangles.size(); ++i) {
    leaveStaleSpans();
    fillGouraudTriangle(triangles[i].screenCorners, triangles[i].viewCorners,
                        triangles[i].normalCorners, &light);
    testing::literalGouraudFill(triangles[i], light, expected);
    ASSERT_TRUE(FrameCopy::ofSurface() == expected) << "Gouraud, triangle " << i;
    leaveStaleSpans();
    fillNormalTriangle(triangles[i].screenCorners, triangles[i].viewCorners,
                       triangles[i].normalCorners, &light);
    testing::literalNormalFill(triangles[i], expected);
    ASSERT_TRUE(FrameCopy::ofSurface() == expected) << "normals, triangle " << i;
  }
}

TEST(EdgeBuffersThreadTest, EachThreadHasItsOwn) {
  edgeLeftX[0] = 123;
  edgeLeftNormal[100] = {1, 2, 3};
  int32_t seen = -1;
  Vec3 seenNormal{-1, -1, -1};
  std::thread([&] {
    seen = edgeLeftX[0];
    seenNormal = edgeLeftNormal[100];
    edgeLeftX[0] = 456;
  }).join();
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(seenNormal, (Vec3{0, 0, 0}));
  EXPECT_EQ(edgeLeftX[0], 123);
}

}  // namespace
}  // namespace marshook
