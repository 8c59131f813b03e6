#include "raster/gouraud_fill.h"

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

const Vec3 kLight{0, 200, 0};

struct IntensityCase {
  Vec3 normal;
  Vec3 light;
  int32_t intensity;
};

TEST(CornerIntensityTest, CosineScaledBy256WithTableLengths) {
  const IntensityCase cases[] = {
      {{0, 200, 0}, kLight, 254},      // q = 40000 / 144 = 277, clamped
      {{0, 1000, 1000}, kLight, 189},  // lengths 88 and 12
      {{0, 500, 866}, kLight, 134},    // lengths 62 and 12
      {{0, 30, 80}, kLight, 100},
      {{200, 0, 0}, kLight, 0},    // at right angles
      {{0, -200, 0}, kLight, 0},   // facing away: q is negative
      {{0, 200, 0}, {0, 0, -200}, 0},
  };
  for (const IntensityCase& c : cases) {
    EXPECT_EQ(cornerIntensity(c.normal, c.light), c.intensity)
        << "normal (" << c.normal.x << ", " << c.normal.y << ", " << c.normal.z << ")";
  }
}

TEST(CornerIntensityTest, VectorsOutsideTheSquareRootTable) {
  const IntensityCase cases[] = {
      // Shorter than 16: the table length is 0, and so is the intensity.
      {{0, 15, 0}, kLight, 0},
      {{0, 200, 0}, {0, 15, 0}, 0},
      {{0, 0, 0}, kLight, 0},
      // 18,000,000 >> 8 is past the table's end: the last entry, 244, stands.
      {{3000, 0, 3000}, {200, 0, 0}, 600000 / (244 * 12)},
      // 50000 squared wraps negative: entry 0, so no length and intensity 0.
      {{50000, 0, 0}, {200, 0, 0}, 0},
  };
  for (const IntensityCase& c : cases) {
    EXPECT_EQ(cornerIntensity(c.normal, c.light), c.intensity)
        << "normal (" << c.normal.x << ", " << c.normal.y << ", " << c.normal.z << ")";
  }
}

// The walk as written: every row of the edge from its lower corner, one
// addition per row. Returns (x, depth, shade) for the row, or nothing.
struct Crossing {
  int32_t x, depth, shade;
  bool operator==(const Crossing&) const = default;
};

Crossing literalCrossing(int32_t x0, int32_t y0, int32_t d0, int32_t s0, int32_t x1, int32_t y1,
                         int32_t d1, int32_t s1, int32_t row) {
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(d0, d1);
    std::swap(s0, s1);
  }
  const int32_t h = y1 - y0;
  const int32_t sx = ((x1 - x0) << 16) / h, sd = ((d1 - d0) << 16) / h, ss = ((s1 - s0) << 16) / h;
  int32_t x = x0 << 16, d = d0 << 16, s = s0 << 16;
  for (int32_t y = y0; y < row; ++y) {
    x += sx;
    d += sd;
    s += ss;
  }
  return {x >> 16, d >> 16, s >> 16};
}

void resetEdgeRows() {
  for (int y = -100; y <= 99; ++y) edgeLeftX[y] = edgeRightX[y] = EDGE_EMPTY;
}

TEST(ScanGouraudEdgeTest, RecordsRowsFromTheLowerCornerUpToRow98) {
  struct EdgeCase {
    int32_t x0, y0, d0, s0, x1, y1, d1, s1;
  };
  const EdgeCase cases[] = {
      {10, 50, -300, 200, -40, -20, -100, 10},  // given top first: walked from the bottom
      {-7, -150, -900, 0, 300, 150, -50, 254},  // enters below the screen, leaves above
      {3, -100000, -500, 5, 9, 90, -400, 250},  // a long way below the screen
      {0, 20, 0, 0, 1000, 99, 0, 0},            // top corner on row 99
  };
  for (const EdgeCase& e : cases) {
    resetEdgeRows();
    edgeLeftX[99] = 1234;
    scanGouraudEdge(e.x0, e.y0, e.d0, e.s0, e.x1, e.y1, e.d1, e.s1);
    const int32_t bottom = std::min(e.y0, e.y1), top = std::max(e.y0, e.y1);
    for (int32_t y = -100; y <= 98; ++y) {
      if (y < bottom || y >= top) {
        ASSERT_EQ(edgeLeftX[y], EDGE_EMPTY) << "row " << y;
        continue;
      }
      const Crossing expected =
          literalCrossing(e.x0, e.y0, e.d0, e.s0, e.x1, e.y1, e.d1, e.s1, y);
      ASSERT_EQ((Crossing{edgeLeftX[y], edgeLeftDepth[y], edgeLeftShade[y]}), expected)
          << "row " << y;
      ASSERT_EQ(edgeRightX[y], EDGE_EMPTY);
    }
    EXPECT_EQ(edgeLeftX[99], 1234) << "row 99 is not the smooth fills' to write";
  }
}

TEST(ScanGouraudEdgeTest, HorizontalEdgesRecordNothingAndLaterEdgesTakeTheRightSlot) {
  resetEdgeRows();
  scanGouraudEdge(-50, 10, 0, 0, 50, 10, 0, 0);
  for (int32_t y = -100; y <= 99; ++y) ASSERT_EQ(edgeLeftX[y], EDGE_EMPTY);
  scanGouraudEdge(0, 0, -10, 1, 0, 4, -10, 1);
  scanGouraudEdge(5, 0, -20, 2, 5, 4, -20, 2);
  scanGouraudEdge(9, 0, -30, 3, 9, 4, -30, 3);
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ((Crossing{edgeLeftX[y], edgeLeftDepth[y], edgeLeftShade[y]}), (Crossing{0, -10, 1}));
    EXPECT_EQ((Crossing{edgeRightX[y], edgeRightDepth[y], edgeRightShade[y]}),
              (Crossing{9, -30, 3}));
  }
}

TEST(ScanGouraudEdgeTest, AnEdgeBillionsOfRowsLongEndsAfterRow98) {
  // Stepping through every row would take seconds; the values in the rows it
  // records are those of the wrapped additions, which a multiplication gives.
  resetEdgeRows();
  const int32_t y0 = -2'000'000'000, y1 = 2'000'000'000;
  scanGouraudEdge(-30000, y0, -30000, 0, 30000, y1, 0, 254);
  // Both the height and the x difference shifted left wrap.
  const auto wrapped = [](uint32_t v) { return static_cast<int32_t>(v); };
  const int32_t h = wrapped(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0));
  const int32_t step = wrapped(60000u << 16) / h;
  for (int32_t y = -100; y <= 98; ++y) {
    const uint32_t rows = static_cast<uint32_t>(y) - static_cast<uint32_t>(y0);
    const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(-30000) * 65536u +
                                           rows * static_cast<uint32_t>(step));
    ASSERT_EQ(edgeLeftX[y], x >> 16) << "row " << y;
  }
}

class GouraudFillTest : public testing::HeadlessDisplayTest {
 protected:
  static void fill(const SmoothTriangle& t, const Vec3& light = kLight) {
    fillGouraudTriangle(t.screenCorners, t.viewCorners, t.normalCorners, &light);
  }
};

// Normals with the intensities 0, 100 and 254 under kLight.
const Vec3 kDark{200, 0, 0};
const Vec3 kMid{0, 30, 80};
const Vec3 kBright{0, 200, 0};

TEST_F(GouraudFillTest, ASpanStartsOneStepIn) {
  // Row 0 runs from x = 0 (depth -100, intensity 0) to x = 1 (depth 0,
  // intensity 100): w = 2, and its one pixel gets the values one step in.
  const SmoothTriangle t({0, 0, -100, kDark}, {1, 0, 0, kMid}, {0, 1, -100, kDark});
  fill(t);
  const int32_t p = frameOffset(0, 0);
  EXPECT_EQ(zBuffer[p], -50);
  EXPECT_EQ(backBuffer[p], 50);
  for (int32_t i = 0; i < kFrameBytes; ++i) {
    if (i != p) {
      ASSERT_EQ(zBuffer[i], kDepthReset) << "offset " << i;
    }
  }
}

TEST_F(GouraudFillTest, EqualIntensitiesGiveOneColourAndEqualDepthIsNotOverwritten) {
  const SmoothTriangle t({-40, -30, -200, kMid}, {0, 40, -200, kMid}, {50, -30, -200, kMid});
  zBuffer[frameOffset(0, 0)] = -200;
  fill(t);
  int written = 0;
  for (int32_t y = -100; y <= 99; ++y) {
    for (int32_t x = -160; x <= 159; ++x) {
      const int32_t p = frameOffset(x, y);
      if (zBuffer[p] == kDepthReset) continue;
      ++written;
      if (x == 0 && y == 0) {
        EXPECT_EQ(backBuffer[p], 0) << "an equal depth keeps the pixel";
      } else {
        ASSERT_EQ(backBuffer[p], 100) << x << ", " << y;
      }
    }
  }
  EXPECT_GT(written, 2000);
}

TEST_F(GouraudFillTest, DrawsRowsMinus100To98AndNotTheTopRow) {
  // A span left in row 99 by an earlier fill is not drawn either.
  edgeLeftX[99] = 0;
  edgeRightX[99] = 100;
  const SmoothTriangle t({-120, -150, -300, kBright}, {0, 150, -300, kBright},
                         {120, -150, -300, kBright});
  fill(t);
  for (int32_t y = -100; y <= 98; ++y) ASSERT_EQ(zBuffer[frameOffset(0, y)], -300) << "row " << y;
  for (int32_t x = -160; x <= 159; ++x) ASSERT_EQ(zBuffer[frameOffset(x, 99)], kDepthReset);

  // A triangle's highest row is not drawn.
  std::fill_n(zBuffer, kFrameBytes, kDepthReset);
  const SmoothTriangle low({-100, -20, -100, kBright}, {0, 10, -100, kBright},
                           {100, -20, -100, kBright});
  fill(low);
  EXPECT_EQ(zBuffer[frameOffset(0, 9)], -100);
  EXPECT_EQ(zBuffer[frameOffset(0, 10)], kDepthReset);
}

TEST_F(GouraudFillTest, TrianglesPastTheBordersMatchTheLiteralFillOnScreen) {
  FrameCopy expected = testing::scatteredDepthFrame(5);
  expected.toSurface();
  const auto triangles = testing::hostileTriangles(7);
  for (size_t i = 0; i < triangles.size(); ++i) {
    fill(triangles[i]);
    testing::literalGouraudFill(triangles[i], kLight, expected);
    ASSERT_TRUE(FrameCopy::ofSurface() == expected) << "triangle " << i;
  }
}

TEST_F(GouraudFillTest, NothingWrittenBeyondEitherBorder) {
  // Right of 159 the next byte is column -160 of the row below; left of -160
  // it is column 159 of the row above. Neither may change. Both triangles
  // cover rows -49 to 59 at the border.
  const auto covered = [](int32_t y) { return y >= -49 && y <= 59; };
  const SmoothTriangle right({100, -50, -300, kBright}, {30000, 0, -300, kBright},
                             {140, 60, -300, kBright});
  fill(right);
  for (int32_t y = -100; y <= 99; ++y) {
    ASSERT_EQ(zBuffer[frameOffset(159, y)], covered(y) ? -300 : kDepthReset) << y;
    ASSERT_EQ(zBuffer[frameOffset(-160, y)], kDepthReset) << y;
  }
  const SmoothTriangle left({-30000, 0, -200, kBright}, {-100, -50, -200, kBright},
                            {-140, 60, -200, kBright});
  fill(left);
  for (int32_t y = -100; y <= 99; ++y) {
    ASSERT_EQ(zBuffer[frameOffset(-160, y)], covered(y) ? -200 : kDepthReset) << y;
    ASSERT_EQ(zBuffer[frameOffset(159, y)], covered(y) ? -300 : kDepthReset) << y;
    ASSERT_EQ(zBuffer[frameOffset(0, y)], kDepthReset) << y;
  }
}

TEST_F(GouraudFillTest, CornersAtTheEndsOfTheIntegerRangeFinish) {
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
