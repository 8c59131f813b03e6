#include "raster/flat_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "display/surface.h"
#include "geometry/camera.h"
#include "raster/edge_buffers.h"
#include "support/headless_display.h"
#include "support/literal_flat_fill.h"

namespace marshook {
namespace {

using testing::FlatCorner;
using testing::LiteralFlatFill;
using Corner = FlatCorner;

int32_t offsetOf(int x, int y) { return (99 - y) * 320 + 160 + x; }

class FlatFillTest : public testing::HeadlessDisplayTest {
 protected:
  // The polygon of these corners through the renderer's fill, the last
  // corner index being corners.size() - 1.
  void fill(const std::vector<Corner>& corners, int32_t colour) {
    std::vector<Vec3> screen, view;
    for (const Corner& c : corners) {
      screen.push_back({c.x, 0, c.y});
      view.push_back({0, c.depth, 0});
    }
    std::vector<Vec3*> screenCorners, viewCorners;
    for (size_t k = 0; k < corners.size(); ++k) {
      screenCorners.push_back(&screen[k]);
      viewCorners.push_back(&view[k]);
    }
    fillFlatPolygon(screenCorners.data(), viewCorners.data(),
                    static_cast<int32_t>(corners.size()) - 1, colour);
  }

  // A rectangle whose left side (x = left) lies at depth zLeft and right side
  // at zRight, over the rows bottom to top; listed either way round.
  void rectangle(int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t zLeft,
                 int32_t zRight, int32_t colour, bool clockwise = true) {
    std::vector<Corner> corners = {
        {left, bottom, zLeft}, {left, top, zLeft}, {right, top, zRight}, {right, bottom, zRight}};
    if (!clockwise) std::reverse(corners.begin(), corners.end());
    fill(corners, colour);
  }

  uint8_t pixel(int x, int y) const { return backBuffer[offsetOf(x, y)]; }
  int16_t depthAt(int x, int y) const { return zBuffer[offsetOf(x, y)]; }

  // The columns of row y holding this colour, as [first, last]; {1, 0} if none.
  std::pair<int, int> columnsOf(int y, uint8_t colour) const {
    int first = 1, last = 0;
    for (int x = -160; x <= 159; ++x) {
      if (pixel(x, y) != colour) continue;
      if (first > last) first = x;
      last = x;
    }
    return {first, last};
  }

  int pixelsDrawn() const {
    return static_cast<int>(
        std::count_if(backBuffer, backBuffer + kFrameBytes, [](uint8_t c) { return c != 0; }));
  }

  static void resetEdgeRows() {
    for (int y = -100; y <= 99; ++y) edgeLeftX[y] = edgeRightX[y] = EDGE_EMPTY;
  }
};

struct ColumnCase {
  int32_t left, right;
  int first, last;  // {1, 0}: nothing drawn
};

TEST_F(FlatFillTest, SpansClipOnTheLeftAndClampOneShortOnTheRight) {
  const ColumnCase cases[] = {
      {-10, 20, -10, 19},        // the right end is excluded
      {-10, 159, -10, 158},      // 159 fills to 158
      {-10, 160, -10, 157},      // 160 and beyond clamp to 158, excluded: 157
      {-10, 5000, -10, 157},     // so column 159 is never filled
      {158, 159, 158, 158},      // one column
      {158, 170, 1, 0},          // clamped onto its own left end
      {-300, -200, 1, 0},        // wholly left of the screen
      {-200, 0, -160, -1},       // clipped at -160
      {-161, -159, -160, -160},  // clipped to one column
      {-160, -160, 1, 0},        // both crossings in one column: an empty span
      {0, 1, 0, 0},              // the narrowest span
      {-5000, 5000, -160, 157},  // both ends off the screen
  };
  for (bool clockwise : {true, false}) {
    for (const ColumnCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "span " << c.left << " to " << c.right
                                        << (clockwise ? " clockwise" : " counter-clockwise"));
      std::memset(backBuffer, 0, kFrameBytes);
      fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
      rectangle(c.left, c.right, -100, 99, -500, -500, 7, clockwise);
      for (int y : {-100, 0, 98}) EXPECT_EQ(columnsOf(y, 7), std::make_pair(c.first, c.last)) << y;
      // Row 99 is the rectangle's top row: never filled.
      EXPECT_EQ(columnsOf(99, 7), std::make_pair(1, 0));
      EXPECT_EQ(pixel(159, 0), 0);
    }
  }
}

TEST_F(FlatFillTest, TheClippedSpanKeepsTheStepOfTheUnclippedEnds) {
  // xL = -200, xR = 119: 320 columns, depth -1000 to -900, s = 6553600 / 320.
  rectangle(-200, 119, 0, 1, -1000, -900, 3);
  const int64_t s = 20480;
  for (int x = -160; x < 119; ++x) {
    const int64_t z = -1000 * 65536LL + (x + 200) * s;
    ASSERT_EQ(depthAt(x, 0), static_cast<int16_t>(z >= 0 ? z >> 16 : -((-z + 65535) >> 16))) << x;
  }
  EXPECT_EQ(depthAt(-160, 0), -988);  // 40 steps in: -1000 + 12.5, rounded down
}

TEST_F(FlatFillTest, TheSpanStartsExactlyAtTheLeftDepth) {
  // s = (1 << 16) / 101 = 648; after 100 steps the accumulator is still
  // short of -999, so the whole span reads -1000 except where it rounds.
  rectangle(0, 100, 0, 1, -1000, -999, 4);
  EXPECT_EQ(depthAt(0, 0), -1000);
  EXPECT_EQ(depthAt(99, 0), -1000);
  // A rising span from the right: the sort swaps the depths with the ends.
  rectangle(110, 10, 5, 6, -300, -500, 5);
  EXPECT_EQ(depthAt(10, 5), -500);
  EXPECT_EQ(depthAt(11, 5), -499);  // s = (200 << 16) / 101 = 129774
  EXPECT_EQ(depthAt(109, 5), -304);
  EXPECT_EQ(pixel(110, 5), 0);
}

TEST_F(FlatFillTest, OnlyAStrictlyNearerDepthIsWritten) {
  rectangle(-20, 20, -10, 10, -500, -500, 1);
  rectangle(-20, 20, -10, 10, -500, -500, 2);
  EXPECT_EQ(pixel(0, 0), 1);
  rectangle(-20, 20, -10, 10, -501, -501, 3);
  EXPECT_EQ(pixel(0, 0), 1);
  rectangle(-20, 20, -10, 10, -499, -499, 4);
  EXPECT_EQ(pixel(0, 0), 4);
  EXPECT_EQ(depthAt(0, 0), -499);
  // The colour's low 8 bits.
  rectangle(-20, 20, -10, 10, 100, 100, 0x1FE);
  EXPECT_EQ(pixel(-20, -10), 0xFE);
  EXPECT_EQ(depthAt(19, 9), 100);
}

struct FarCase {
  int32_t depth;
  int drawnDepth;  // 0: nothing drawn
};

TEST_F(FlatFillTest, DepthsAtOrBeyondTheResetValueWriteNothing) {
  const FarCase cases[] = {
      {-31999, -31999},
      {-32000, 0},
      {-32001, 0},
      {-32768, 0},
      // Below the 16-bit range the shifted depth wraps into a near one.
      {-32769, 32767},
  };
  for (const FarCase& c : cases) {
    SCOPED_TRACE(c.depth);
    std::memset(backBuffer, 0, kFrameBytes);
    fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
    rectangle(-50, 50, -20, 20, c.depth, c.depth, 9);
    if (c.drawnDepth == 0) {
      EXPECT_EQ(pixelsDrawn(), 0);
      EXPECT_EQ(depthAt(0, 0), -32000);
    } else {
      EXPECT_EQ(pixelsDrawn(), 100 * 40);
      EXPECT_EQ(depthAt(0, 0), c.drawnDepth);
    }
  }
}

TEST_F(FlatFillTest, DegeneratePolygonsDrawNothing) {
  fill({{-50, 10, -100}, {0, 10, -100}, {50, 10, -100}}, 1);  // corners share a row
  fill({{0, 0, -100}}, 1);                                    // last corner 0
  fill({{-50, -50, -100}, {50, 50, -100}}, 1);                // two corners: the edge and back
  fill({{-50, -50, -100}, {0, 0, -100}, {50, 50, -100}}, 1);  // collinear
  EXPECT_EQ(pixelsDrawn(), 0);
}

TEST_F(FlatFillTest, ATrianglesTopRowIsNotFilledAndItsBottomRowIs) {
  fill({{-40, -30, -100}, {0, 30, -100}, {40, -30, -100}}, 6);
  EXPECT_EQ(columnsOf(30, 6), std::make_pair(1, 0));
  EXPECT_EQ(columnsOf(29, 6), std::make_pair(-1, -1));    // crossings -1 and 0
  EXPECT_EQ(columnsOf(-30, 6), std::make_pair(-40, 38));  // -39.99 and 39.99 rounded down
  EXPECT_EQ(columnsOf(-31, 6), std::make_pair(1, 0));
}

TEST_F(FlatFillTest, AnEdgeFromBelowTheScreenStartsAtRowMinus100AdvancedByWholeSteps) {
  resetEdgeRows();
  // 300 rows: sx = 6553600 / 300 = 21845, sd = (599 << 16) / 300 = 130853.
  scanFlatEdge(100, 150, -401, 0, -150, -1000);
  EXPECT_EQ(edgeLeftX[-100], 16);  // (50 * 21845) >> 16
  EXPECT_EQ(edgeLeftDepth[-100], -901);
  for (int y = -100; y <= 99; ++y) {
    const int64_t x = (y + 150) * 21845LL;
    const int64_t d = -1000 * 65536LL + (y + 150) * 130853LL;
    ASSERT_EQ(edgeLeftX[y], x >> 16) << y;
    ASSERT_EQ(edgeLeftDepth[y], d >= 0 ? d >> 16 : -((-d + 65535) >> 16)) << y;
    ASSERT_EQ(edgeRightX[y], EDGE_EMPTY) << y;
  }
  // A second edge over the same rows goes into the right slot.
  scanFlatEdge(-30, -150, 0, -30, 150, 0);
  EXPECT_EQ(edgeLeftX[0], 49);  // (150 * 21845) >> 16
  EXPECT_EQ(edgeRightX[0], -30);
  EXPECT_EQ(edgeRightX[99], -30);
}

struct WalkCase {
  Corner a, b;
  int row;
  int32_t x;
};

TEST_F(FlatFillTest, TheDownwardAndUpwardWalksCanLandOneApart) {
  const WalkCase cases[] = {
      // Top at row 3: walked down from (-1, 3) by sx = -21845, so even the
      // bottom corner's own row reads -1, not 0.
      {{0, 0, 0}, {-1, 3, 0}, 0, -1},
      {{0, 0, 0}, {-1, 3, 0}, 2, -1},
      // Top above the screen: walked up from the bottom corner itself.
      {{0, 0, 0}, {-100, 300, 0}, 0, 0},
      {{0, 0, 0}, {-100, 300, 0}, 1, -1},
      // Top at row 99 and at row 100, the same slope: the first walks down.
      {{0, -1, 0}, {-1, 99, 0}, -1, -1},
      {{0, 0, 0}, {-1, 100, 0}, 0, 0},
  };
  for (const WalkCase& c : cases) {
    resetEdgeRows();
    scanFlatEdge(c.a.x, c.a.y, c.a.depth, c.b.x, c.b.y, c.b.depth);
    EXPECT_EQ(edgeLeftX[c.row], c.x) << "edge to (" << c.b.x << ", " << c.b.y << ") row " << c.row;
    if (c.b.y <= 99) {
      EXPECT_EQ(edgeLeftX[c.b.y], EDGE_EMPTY) << "top row " << c.b.y;
    }
  }
}

TEST_F(FlatFillTest, ANonConvexRowKeepsItsFirstAndLastCrossingsOnly) {
  // A U: rows 0 to 39 are crossed four times, at x 60 (first), 30, -30 and
  // -60 (last). The two between are lost, so the notch is filled too.
  fill({{-60, -20, -300},
        {60, -20, -100},
        {60, 40, -100},
        {30, 40, -200},
        {30, 0, -200},
        {-30, 0, -200},
        {-30, 40, -200},
        {-60, 40, -300}},
       8);
  for (int y : {-20, -1, 0, 10, 39}) EXPECT_EQ(columnsOf(y, 8), std::make_pair(-60, 59)) << y;
  EXPECT_EQ(columnsOf(40, 8), std::make_pair(1, 0));
  // The depths go with the first and last crossings: -300 at x -60 rising
  // to -100 at x 60, straight across the notch.
  const int64_t s = (200LL << 16) / 121;
  for (int x = -60; x < 60; ++x) {
    const int64_t z = -300 * 65536LL + (x + 60) * s;
    ASSERT_EQ(depthAt(x, 10), -((-z + 65535) >> 16)) << x;
  }
}

// A face accepted for its one corner in the view volume, with the other two
// behind the eye, projected at depth 1: the edge steps and depth values the
// fill shifts left by 16 wrap in 32 bits.
TEST_F(FlatFillTest, AFaceReachingBehindTheEyeWrapsExactlyAsWritten) {
  const Camera camera{100};
  const Vec3 view[3] = {{10, -100, 5}, {300, 40, 20}, {-50, 60, -400}};
  Vec3 screen[3];
  for (int k = 0; k < 3; ++k) {
    screen[k].y = NOT_PROJECTED;
    projectVertex(camera, view[k], screen[k]);
  }
  ASSERT_EQ(screen[1].x, 60000);
  ASSERT_EQ(screen[2].z, -80000);
  std::vector<Corner> corners;
  for (int k = 0; k < 3; ++k) corners.push_back({screen[k].x, screen[k].z, view[k].y});

  LiteralFlatFill reference;
  reference.fill(corners, 200);
  fill(corners, 200);
  EXPECT_GT(pixelsDrawn(), 1000);
  EXPECT_EQ(std::memcmp(backBuffer, reference.frame.data(), kFrameBytes), 0);
  EXPECT_EQ(std::memcmp(zBuffer, reference.depth.data(), kFrameBytes * 2), 0);
}

// Polygons of every kind, from on-screen triangles to corners anywhere in
// 32 bits, drawn one over another: frame and depth buffer stay those of the
// literal fill after every polygon.
TEST_F(FlatFillTest, MatchesTheLiteralFillOnHostilePolygons) {
  std::mt19937 random(20261220);
  const int32_t boundaries[] = {INT_MIN, INT_MIN + 1, -32769, -32768, -32000, -161,  -160,
                                -101,    -100,        -1,     0,      1,      98,    99,
                                100,     158,         159,    160,    32767,  32768, INT_MAX};
  auto pick = [&](int kind) -> int32_t {
    switch (kind) {
      case 0:
        return std::uniform_int_distribution<int32_t>(-220, 220)(random);
      case 1:
        return std::uniform_int_distribution<int32_t>(-100000, 100000)(random);
      case 2:
        return static_cast<int32_t>(random());
      default:
        return boundaries[random() % std::size(boundaries)];
    }
  };
  LiteralFlatFill reference;
  for (int n = 0; n < 3000; ++n) {
    const int kind = n % 4;
    const size_t count = n % 7 == 0 ? 1 + random() % 8 : 3;
    std::vector<Corner> corners;
    for (size_t k = 0; k < count; ++k) {
      const int32_t depth =
          kind == 0 ? std::uniform_int_distribution<int32_t>(-2000, 0)(random) : pick(random() % 4);
      corners.push_back({pick(kind), pick(kind), depth});
    }
    const int32_t colour = 1 + n % 250;
    reference.fill(corners, colour);
    fill(corners, colour);
    ASSERT_EQ(std::memcmp(backBuffer, reference.frame.data(), kFrameBytes), 0) << "polygon " << n;
    ASSERT_EQ(std::memcmp(zBuffer, reference.depth.data(), kFrameBytes * 2), 0) << "polygon " << n;
  }
  EXPECT_GT(pixelsDrawn(), 20000);
}

}  // namespace
}  // namespace marshook
