/*
 * Checks that sharing out the screen's rows, -100 to 99, among sets of bands changes nothing in
 * the frame the fills draw. The tests build on one another: the setting itself, the mapping from
 * row to band, the runs forEachBandRun hands over, and last whole frames drawn set by set. The
 * setting belongs to the calling thread and outlives a test, so a test that changes it holds a
 * BandsGuard, directly or through its fixture.
 */
#include "raster/row_bands.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "display/surface.h"
#include "raster/flat_fill.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"
#include "support/headless_display.h"
#include "support/smooth_triangle.h"

namespace marshook {
namespace {

using testing::FrameCopy;
using testing::SmoothTriangle;

// The test thread's bands, put back to every row whatever the test does.
class BandsGuard {
 public:
  // Runs on a failed ASSERT's early return too; a subset left set would make fills in later tests
  // on this thread skip rows.
  ~BandsGuard() { setThreadRowBands({}); }
};

TEST(RowBandsTest, EveryRowUntilSetAndPerThread) {
  BandsGuard guard;
  EXPECT_EQ(threadRowBands().index, 0);
  EXPECT_EQ(threadRowBands().count, 1);
  setThreadRowBands({2, 3});
  // Neither value is one a thread starts with, so the checks below fail unless the other thread
  // really stored its own bands. The join comes before the read, so the two threads never touch
  // the variable at once.
  RowBands other{-1, -1};
  std::thread([&] { other = threadRowBands(); }).join();
  EXPECT_EQ(other.index, 0);
  EXPECT_EQ(other.count, 1);
  EXPECT_EQ(threadRowBands().index, 2);
  EXPECT_EQ(threadRowBands().count, 3);
}

// Rows count up the screen but bands count down it: the expected band is (99 - row) / 16, or / 8
// for the fine ones. Row -5 gives 104, so band 6 and fine band 13.
TEST(RowBandsTest, BandsAreSixteenOrEightFrameRowsFromTheTop) {
  const struct {
    int32_t row, band, fineBand;
  } cases[] = {{99, 0, 0},   {92, 0, 0},   {91, 0, 1},    {84, 0, 1},    {83, 1, 2},
               {0, 6, 12},   {-1, 6, 12},  {-4, 6, 12},   {-5, 6, 13},   {-12, 6, 13},
               {-13, 7, 14}, {-92, 11, 23}, {-93, 12, 24}, {-100, 12, 24}};
  for (const auto& c : cases) {
    EXPECT_EQ(rowBandOf(c.row), c.band) << "row " << c.row;
    EXPECT_EQ(rowBandOf(c.row, kFineRowBandShift), c.fineBand) << "row " << c.row;
  }
  // 200 rows make 12.5 bands of 16, so the thirteenth holds just the eight rows -93 to -100.
  EXPECT_EQ(rowBandCount(kRowBandShift), 13);
  EXPECT_EQ(rowBandCount(kFineRowBandShift), kMostRowBands);
}

// The runs handed over are exactly the rows of the chosen bands within the
// range, each once, lowest first.
TEST(RowBandsTest, RunsCoverExactlyTheBandsRows) {
  const struct {
    int32_t first, last;
  } ranges[] = {{-100, 99}, {-100, -100}, {99, 99}, {-5, -4}, {-20, 40}, {83, 84}, {-93, -91}};
  for (int32_t shift : {kRowBandShift, kFineRowBandShift}) {
    // With more sets than bands, as 14 sets of the 13 coarse bands, the last index owns no row and
    // no run may be handed over.
    for (int32_t count : {1, 2, 3, 4, 8, 13, 14, 25, 26}) {
      for (int32_t index = 0; index < count; ++index) {
        for (const auto& r : ranges) {
          std::vector<int32_t> rows;
          forEachBandRun(RowBands{index, count, shift}, r.first, r.last, [&](int32_t a, int32_t b) {
            ASSERT_LE(a, b);
            // Beyond one set of bands, a run stays in one band.
            if (count > 1) {
              ASSERT_EQ(rowBandOf(a, shift), rowBandOf(b, shift));
            }
            for (int32_t y = a; y <= b; ++y) rows.push_back(y);
          });
          std::vector<int32_t> expected;
          for (int32_t y = r.first; y <= r.last; ++y) {
            // Bands are dealt out in turn: of 3 sets, index 0 owns bands 0, 3, 6 and so on. As the
            // expected rows ascend, one comparison catches gaps, repeats and wrong order.
            if (rowBandOf(y, shift) % count == index) expected.push_back(y);
          }
          EXPECT_EQ(rows, expected) << index << " of " << count << " bands of " << (1 << shift)
                                    << " rows, rows " << r.first << " to " << r.last;
        }
      }
    }
  }
}

class RowBandsFillTest : public testing::HeadlessDisplayTest {
 protected:
  BandsGuard guard_;
};

// Triangles on and off the screen through all three fills (and polygons of
// other sizes through the flat one), one over another.
void drawAll(const std::vector<SmoothTriangle>& triangles) {
  const Vec3 light{0, 200, 0};
  for (size_t i = 0; i < triangles.size(); ++i) {
    const SmoothTriangle& t = triangles[i];
    switch (i % 4) {
      case 0:
        // The third argument is the last corner's index, not the corner count: 2 here, 3 for the
        // quadrilateral.
        fillFlatPolygon(t.screenCorners, t.viewCorners, 2, static_cast<int32_t>(i));
        break;
      case 1: {
        // A quadrilateral from this triangle and the next one's first corner.
        const SmoothTriangle& u = triangles[(i + 1) % triangles.size()];
        Vec3* screen[4] = {t.screenCorners[0], t.screenCorners[1], t.screenCorners[2],
                           u.screenCorners[0]};
        Vec3* view[4] = {t.viewCorners[0], t.viewCorners[1], t.viewCorners[2], u.viewCorners[0]};
        fillFlatPolygon(screen, view, 3, static_cast<int32_t>(i));
        break;
      }
      case 2:
        fillGouraudTriangle(t.screenCorners, t.viewCorners, t.normalCorners, &light);
        break;
      default:
        fillNormalTriangle(t.screenCorners, t.viewCorners, t.normalCorners, &light);
    }
  }
}

// Each set draws the complete list before the next set starts. Every row belongs to one set and
// still meets the triangles in list order, so its depth tests come out as in the undivided
// drawing.
TEST_F(RowBandsFillTest, AllBandsDrawnOneAfterAnotherGiveTheSameFrame) {
  std::vector<SmoothTriangle> triangles = testing::hostileTriangles(17);
  for (const SmoothTriangle& t : testing::extremeTriangles()) triangles.push_back(t);
  const FrameCopy start = testing::scatteredDepthFrame(3);

  start.toSurface();
  drawAll(triangles);
  const FrameCopy whole = FrameCopy::ofSurface();
  // Were nothing drawn, every comparison below would pass without testing anything.
  EXPECT_FALSE(whole == start);

  for (const RowBands bands : {RowBands{0, 1}, RowBands{0, 2}, RowBands{0, 3}, RowBands{0, 4},
                               RowBands{0, 8}, RowBands{0, 25, kFineRowBandShift},
                               RowBands{0, 3, kFineRowBandShift}}) {
    // Only count and shift are taken from the listed value; the inner loop supplies the index.
    const int32_t count = bands.count;
    start.toSurface();
    for (int32_t index = 0; index < count; ++index) {
      setThreadRowBands({index, count, bands.shift});
      drawAll(triangles);
      // Checked after the first set alone, since later sets fill in the other rows.
      if (count > 1 && index == 0) {
        // One band set alone draws only its own rows.
        const FrameCopy part = FrameCopy::ofSurface();
        for (int32_t y = -100; y <= 99; ++y) {
          if (rowBandOf(y, bands.shift) % count == 0) continue;
          for (int32_t x = -160; x <= 159; ++x) {
            const int32_t p = testing::frameOffset(x, y);
            ASSERT_EQ(part.depth[p], start.depth[p]) << count << ": " << x << ", " << y;
            ASSERT_EQ(part.colour[p], start.colour[p]) << count << ": " << x << ", " << y;
          }
        }
      }
    }
    setThreadRowBands({});
    EXPECT_TRUE(FrameCopy::ofSurface() == whole) << count << " bands of " << (1 << bands.shift);
  }
}

}  // namespace
}  // namespace marshook
