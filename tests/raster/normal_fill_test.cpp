#include "raster/normal_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "display/surface.h"
#include "raster/edge_buffers.h"
#include "support/headless_display.h"
#include "support/literal_smooth_fills.h"
#include "support/smooth_triangle.h"

namespace marshook {
namespace {

using testing::FrameCopy;
using testing::frameOffset;
using testing::SmoothCorner;
using testing::SmoothTriangle;

TEST(PairColourTest, ColourFromHowFarTheNormalPointsAtTheEye) {
  struct Case {
    Vec3 n;
    int32_t colour;
  };
  const Case cases[] = {
      {{0, 1000, 0}, 195},   // index 3 * 7812, l = 153, q = 130
      {{0, -1000, 0}, 0},    // k = -65, clamped
      {{1000, 0, 0}, 65},    // across the line of sight
      {{0, 500, 866}, 130},  // l = 153, q = 65
      {{0, 12, 0}, 305},     // index 3, l = 1, q = 240: no upper clamp
      {{0, 14, 0}, 345},     // 196 >> 7 is 1 before the factor 3: l = 1, not 2
      // Shorter than the table resolves: no length, colour 0.
      {{0, 7, 0}, 0},
      {{0, 0, 0}, 0},
      // 3 * (4,000,000 >> 7) lies past the table's end: its last entry, 244.
      {{0, 2000, 0}, 40000 / 244 + 65},
      // 50000 squared wraps negative: entry 0, so colour 0.
      {{50000, 3000, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairColour(c.n.x, c.n.y, c.n.z), c.colour)
        << "(" << c.n.x << ", " << c.n.y << ", " << c.n.z << ")";
  }
}

const Vec3 kAtEye{0, 1000, 0};   // colour 195
const Vec3 kAcross{1000, 0, 0};  // colour 65
const Vec3 kAway{0, -1000, 0};   // colour 0

class NormalFillTest : public testing::HeadlessDisplayTest {
 protected:
  static void fill(const SmoothTriangle& t, const Vec3& light = {0, 20, 0}) {
    fillNormalTriangle(t.screenCorners, t.viewCorners, t.normalCorners, &light);
  }
  // One span on row 0 from (xL, depth zL, normal nL) to (xR, zR, nR): the
  // third corner on row 1 leaves row 0 the triangle's only row.
  static void fillSpan(int32_t xL, int32_t zL, const Vec3& nL, int32_t xR, int32_t zR,
                       const Vec3& nR) {
    fill(SmoothTriangle({xL, 0, zL, nL}, {xR, 0, zR, nR}, {xL, 1, zL, nL}));
  }
  static int16_t depthAt(int32_t x, int32_t y) { return zBuffer[frameOffset(x, y)]; }
  static uint8_t colourAt(int32_t x, int32_t y) { return backBuffer[frameOffset(x, y)]; }
};

TEST_F(NormalFillTest, PairsShareOneDepthAndColourAndAnOddSpanAlsoDrawsItsRightEnd) {
  struct Case {
    int32_t xL, xR;
    int32_t lastDrawn;  // every pixel from xL to here, none after
  };
  const Case cases[] = {
      {0, 0, -1},   // w = 1: no pair starts left of xR
      {0, 1, 1},    // one pair
      {0, 2, 1},    // pair 0, 1; pixel 2 not drawn
      {0, 3, 3},    // pairs 0, 1 and 2, 3: pixel 3, the right end, too
      {-7, 4, 4},   // odd difference: xR drawn
      {-6, 4, 3},   // even difference: up to xR - 1
  };
  for (const Case& c : cases) {
    std::fill_n(zBuffer, kFrameBytes, kDepthReset);
    std::fill_n(backBuffer, kFrameBytes, 0);
    fillSpan(c.xL, -400, kAtEye, c.xR, -400, kAtEye);
    for (int32_t x = -20; x <= 20; ++x) {
      const bool drawn = x >= c.xL && x <= c.lastDrawn;
      EXPECT_EQ(depthAt(x, 0), drawn ? -400 : kDepthReset) << c.xL << ".." << c.xR << " x " << x;
      EXPECT_EQ(colourAt(x, 0), drawn ? 195 : 0) << c.xL << ".." << c.xR << " x " << x;
    }
  }

  // Span 0..3 over depths -100..-10 and normals at the eye..across: the
  // pair steps are 2 * 90 / 4 = 45 in depth and 500 in each normal
  // component; the first pair takes the left values exactly.
  std::fill_n(zBuffer, kFrameBytes, kDepthReset);
  fillSpan(0, -100, kAtEye, 3, -10, kAcross);
  EXPECT_EQ(depthAt(0, 0), -100);
  EXPECT_EQ(depthAt(1, 0), -100);
  EXPECT_EQ(depthAt(2, 0), -55);
  EXPECT_EQ(depthAt(3, 0), -55);
  EXPECT_EQ(colourAt(0, 0), 195);
  EXPECT_EQ(colourAt(1, 0), 195);
  EXPECT_EQ(colourAt(2, 0), pairColour(500, 500, 0));
  EXPECT_EQ(colourAt(3, 0), pairColour(500, 500, 0));
}

TEST_F(NormalFillTest, EachPixelOfAPairPassesTheDepthTestOnItsOwn) {
  // First pixel hidden: only the second is written, with the pair's values.
  zBuffer[frameOffset(0, 0)] = 100;
  // Equal depth: not overwritten.
  zBuffer[frameOffset(3, 0)] = -300;
  backBuffer[frameOffset(3, 0)] = 7;
  fillSpan(0, -300, kAtEye, 5, -300, kAway);
  EXPECT_EQ(depthAt(0, 0), 100);
  EXPECT_EQ(colourAt(0, 0), 0);
  EXPECT_EQ(depthAt(1, 0), -300);
  EXPECT_EQ(colourAt(1, 0), 195);
  EXPECT_EQ(depthAt(2, 0), -300);
  EXPECT_EQ(depthAt(3, 0), -300);
  EXPECT_EQ(colourAt(3, 0), 7);
  // The second pair's normal: 1000 plus one pair step of -2000 * 2 / 6, as 16.16.
  EXPECT_EQ(colourAt(2, 0), pairColour(0, ((1000 << 16) + (-2000 << 17) / 6) >> 16, 0));
}

TEST_F(NormalFillTest, TheWrittenColourIsTheLowByteOfAnUnclampedColour) {
  fillSpan(10, -50, {0, 12, 0}, 11, -50, {0, 12, 0});
  EXPECT_EQ(colourAt(10, 0), 305 - 256);
  EXPECT_EQ(colourAt(11, 0), 305 - 256);
}

TEST_F(NormalFillTest, TheLightHasNoEffect) {
  const auto triangles = testing::hostileTriangles(3);
  for (const SmoothTriangle& t : triangles) fill(t, {0, 20, 0});
  const FrameCopy first = FrameCopy::ofSurface();
  std::fill_n(zBuffer, kFrameBytes, kDepthReset);
  std::fill_n(backBuffer, kFrameBytes, 0);
  for (const SmoothTriangle& t : triangles) fill(t, {-5000, -3, 77777});
  EXPECT_TRUE(FrameCopy::ofSurface() == first);
  EXPECT_GT(std::count_if(first.depth.begin(), first.depth.end(),
                          [](int16_t d) { return d != kDepthReset; }),
            10000);
}

TEST_F(NormalFillTest, DrawsRowsMinus100To98AndNotTheTopRow) {
  // A span left in row 99 by an earlier fill is not drawn either.
  edgeLeftX[99] = 0;
  edgeRightX[99] = 100;
  fill(SmoothTriangle({-120, -150, -300, kAcross}, {0, 150, -300, kAcross},
                      {120, -150, -300, kAcross}));
  for (int32_t y = -100; y <= 98; ++y) ASSERT_EQ(depthAt(0, y), -300) << "row " << y;
  for (int32_t x = -160; x <= 159; ++x) ASSERT_EQ(depthAt(x, 99), kDepthReset);
}

TEST_F(NormalFillTest, PairsThatStraddleABorderKeepTheirOnScreenPixel) {
  // Right: the pair 159, 160 draws 159 only; 160 would be column -160 of the
  // row below. In row -100 it would be one past the frame's end.
  fillSpan(157, -200, kAtEye, 170, -200, kAtEye);
  EXPECT_EQ(depthAt(157, 0), -200);
  EXPECT_EQ(depthAt(158, 0), -200);
  EXPECT_EQ(depthAt(159, 0), -200);
  EXPECT_EQ(depthAt(-160, -1), kDepthReset);

  // Left: the pair -161, -160 has its first pixel off the screen, taken as
  // hidden, so -160 is written as a second pixel; -161 would be column 159
  // of the row above.
  fillSpan(-161, -200, kAtEye, -150, -200, kAtEye);
  EXPECT_EQ(depthAt(-160, 0), -200);
  EXPECT_EQ(colourAt(-160, 0), 195);
  EXPECT_EQ(depthAt(159, 1), kDepthReset);

  // Far to the left the pairing is still that of the whole span: from
  // -20001 the pairs start at odd columns, so -160 is the second pixel of the
  // pair at -161, and -159 starts the next pair.
  std::fill_n(zBuffer, kFrameBytes, kDepthReset);
  fillSpan(-20001, -16000, kAtEye, -1, -1, kAtEye);
  const int64_t step = (int64_t{15999} << 17) / 20001;
  const auto pairDepth = [&](int64_t pair) {
    return static_cast<int16_t>(((int64_t{-16000} << 16) + pair * step) >> 16);
  };
  EXPECT_EQ(depthAt(-160, 0), pairDepth((20001 - 161) / 2));
  EXPECT_EQ(depthAt(-159, 0), pairDepth((20001 - 159) / 2));
  EXPECT_EQ(depthAt(-158, 0), pairDepth((20001 - 159) / 2));
  EXPECT_NE(depthAt(-160, 0), depthAt(-159, 0));
}

TEST_F(NormalFillTest, TrianglesPastTheBordersMatchTheLiteralFillOnScreen) {
  FrameCopy expected = testing::scatteredDepthFrame(11);
  expected.toSurface();
  const auto triangles = testing::hostileTriangles(13);
  for (size_t i = 0; i < triangles.size(); ++i) {
    fill(triangles[i]);
    testing::literalNormalFill(triangles[i], expected);
    ASSERT_TRUE(FrameCopy::ofSurface() == expected) << "triangle " << i;
  }
}

TEST_F(NormalFillTest, CornersAtTheEndsOfTheIntegerRangeFinish) {
  // Each edge is walked only over the rows it can record, so even an edge
  // four billion rows tall costs at most 199 of them.
  for (const SmoothTriangle& t : testing::extremeTriangles()) fill(t);
  for (int32_t i = 0; i < kFrameBytes; ++i) {
    if (zBuffer[i] == kDepthReset) {
      ASSERT_EQ(backBuffer[i], 0) << "offset " << i;
    }
  }
}

}  // namespace
}  // namespace marshook
