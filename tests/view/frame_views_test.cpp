// The views over a finished frame: the replay of its triangles, the write
// counts, the outlines and the line walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/smooth_pass.h"
#include "geometry/stage_clock.h"
#include "geometry/worker_pool.h"
#include "support/headless_display.h"
#include "view/frame_counts.h"
#include "view/frame_replay.h"
#include "view/frame_views.h"
#include "view/viewer.h"

namespace marshook::testing {
namespace {

using view::FaceFate;
using view::PassOfFrame;
using view::WriteCounts;

// Seen from polar 64, azimuth 64 at distance 0 the view is object space:
// a far triangle at y = -300, a nearer one at y = -200 in front of its
// middle, and a back face off to the left. Corners bottom left, top, bottom
// right run clockwise on the screen.
const std::vector<Vec3> kVertices = {{-90, -300, -60}, {0, -300, 90},  {90, -300, -60},   // far
                                     {-40, -200, -30}, {0, -200, 40},  {40, -200, -30},   // near
                                     {-190, -300, -20}, {-150, -300, 40}, {-110, -300, -20}};  // back
// Indices into kVertices. kBack names its top corner last where the other two name it second, so
// it runs counterclockwise on the screen and is culled.
const std::vector<int> kFar = {0, 1, 2}, kNear = {3, 4, 5}, kBack = {6, 8, 7};

const Camera kCamera{100};
const Vec3 kOrigin{0, 0, 0};

// One set of pass settings, used both to draw and to replay; the two frames can only match if both
// get the same light and shading.
struct Pass {
  const char* name;
  PassOfFrame pass;
};
const Pass kPasses[] = {{"flat", {true, 2, {0, 300, 0}}},
                        {"gouraud", {false, kShadingGouraud, {0, 200, 0}}},
                        {"normal", {false, kShadingNormal, {0, 20, 0}}}};

// Leaves the frame open: the tests read backBuffer, zBuffer and the model's screen vertices after
// it, and call endFrame when they are done comparing.
void drawPass(const PassOfFrame& pass, int32_t distance, int32_t polar, int32_t azimuth, Model& model) {
  if (pass.flat) {
    flatObjectPass(kCamera, distance, polar, azimuth, kOrigin, model, pass.light, pass.shadingType);
  } else {
    smoothObjectPass(kCamera, distance, polar, azimuth, kOrigin, model, pass.light, pass.shadingType);
  }
}

// A copy of both buffers, since a replay draws into the same backBuffer and zBuffer that the pass
// filled.
struct Frame {
  std::vector<uint8_t> colours;
  std::vector<int16_t> depths;
  bool operator==(const Frame&) const = default;
};
Frame frameNow() {
  return {{backBuffer, backBuffer + kFrameBytes}, {zBuffer, zBuffer + kFrameBytes}};
}

using FrameReplayTest = HeadlessDisplayTest;

TEST_F(FrameReplayTest, EveryTriangleAgainIsTheFrameByteForByteAtAnyThreads) {
  // The tour at views that fill the screen and views that cut through it,
  // and the small scene; the pass at one thread and at three, the replay
  // always in the one-thread order.
  struct View {
    int32_t distance, polar, azimuth;
  };
  Model tour(MARSHOOK_DATA_DIR "/tour.3d1");
  for (int32_t threads : {1, 3}) {
    // The setting lasts beyond the loop, so the test goes back to one thread at its end.
    setFrameThreads(threads);
    for (const Pass& p : kPasses) {
      for (const View& v : {View{400, 67, -61}, View{160, 20, 100}, View{900, -40, 7}}) {
        drawPass(p.pass, v.distance, v.polar, v.azimuth, tour);
        const Frame drawn = frameNow();
        // The count of triangles that reached the fill, which the replay returns when it draws
        // them all. Without the check that it is above 0, a view with nothing in it would pass
        // unnoticed.
        const int64_t all = view::drawnTriangles(kCamera, tour, p.pass.flat);
        ASSERT_GT(all, 0);
        EXPECT_EQ(view::replayFrame(kCamera, tour, p.pass, view::Viewer::kWholeFrame), all);
        EXPECT_TRUE(frameNow() == drawn) << p.name << " threads " << threads << " at " << v.distance;
        EXPECT_EQ(view::replayFrame(kCamera, tour, p.pass, all + 5), all) << "past the end: the whole frame";
        EXPECT_TRUE(frameNow() == drawn);
        // The buffers still hold the whole frame here, so a shorter replay has to start from a
        // cleared one. The return value is the number of triangles drawn, not the number left.
        EXPECT_EQ(view::replayFrame(kCamera, tour, p.pass, all / 2), all / 2);
        EXPECT_FALSE(frameNow() == drawn) << "half the triangles are not the frame";
        endFrame();
      }
    }
  }
  setFrameThreads(1);
  // Nothing drawn yet is the cleared frame.
  drawPass(kPasses[1].pass, 400, 67, -61, tour);
  // The full pass just before puts colours and depths in the buffers, so the two checks below see
  // the replay's own clearing.
  view::replayFrame(kCamera, tour, kPasses[1].pass, 0);
  EXPECT_TRUE(std::all_of(backBuffer, backBuffer + kFrameBytes, [](uint8_t c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(zBuffer, zBuffer + kFrameBytes, [](int16_t d) { return d == kDepthReset; }));
  endFrame();
}

TEST_F(FrameReplayTest, TheStagesClockChangesNoFrame) {
  Model tour(MARSHOOK_DATA_DIR "/tour.3d1");
  PassStageClock clock;
  for (int32_t threads : {1, 3}) {
    setFrameThreads(threads);
    for (const Pass& p : kPasses) {
      drawPass(p.pass, 400, 67, -61, tour);
      const Frame unclocked = frameNow();
      endFrame();
      clock.start();
      // The pointer is set before the draw and taken back right after it: clock is local to this
      // test, and the next round's first frame must run without it.
      passStageClock = &clock;
      setFrameStageClock(true);
      drawPass(p.pass, 400, 67, -61, tour);
      setFrameStageClock(false);
      passStageClock = nullptr;
      EXPECT_TRUE(frameNow() == unclocked) << p.name << " threads " << threads;
      endFrame();
    }
  }
  setFrameThreads(1);
}

TEST_F(FrameReplayTest, WritesCountEveryDepthTestPassedInDrawOrder) {
  // Nothing in the test clears this array between passes, so replayFrame must zero the counts
  // itself; otherwise the second pass would find more than c.most.
  static WriteCounts writes[kFrameBytes];
  struct Case {
    std::vector<std::vector<int>> faces;
    int most;  // the largest count
  };
  // Far then near: the near one writes over the far one's middle. Near then
  // far: the far one fails the depth test there and writes nothing twice.
  for (const Case& c : {Case{{kFar, kNear, kBack}, 2}, Case{{kNear, kFar, kBack}, 1}}) {
    auto model = loadModel(kVertices, c.faces);
    for (const Pass& p : kPasses) {
      drawPass(p.pass, 0, 64, 64, *model);
      // Taken from the pass's own depth buffer, before the replay draws into it again. The pixels
      // counted here are later held against the replay's write counts.
      const view::FrameCounts counts = view::countFrame(kCamera, *model, p.pass.flat, zBuffer);
      EXPECT_EQ(counts.drawn, 2);
      EXPECT_EQ(counts.culled, 1);
      const Frame drawn = frameNow();
      EXPECT_EQ(view::replayFrame(kCamera, *model, p.pass, view::Viewer::kWholeFrame, writes), 2);
      EXPECT_TRUE(frameNow() == drawn) << "counting changes nothing";
      int most = 0;
      int64_t written = 0, twice = 0;
      for (int i = 0; i < kFrameBytes; ++i) {
        most = std::max<int>(most, writes[i]);
        written += writes[i] != 0;
        twice += writes[i] == 2;
        // A pixel has a count exactly when its depth has left the reset value, whichever triangle
        // wrote it.
        EXPECT_EQ(writes[i] != 0, drawn.depths[i] != kDepthReset) << p.name << " pixel " << i;
      }
      EXPECT_EQ(most, c.most) << p.name;
      EXPECT_EQ(written, counts.pixels) << "the overdraw marks exactly the pixels counted as written";
      if (c.most == 2) EXPECT_GT(twice, 100) << "the near triangle's pixels";

      std::vector<uint8_t> picture(kFrameBytes);
      EXPECT_EQ(view::overdrawPicture(writes, picture.data()), written);
      // Counts this small go into the picture unchanged, as palette indices.
      for (int i = 0; i < kFrameBytes; ++i) ASSERT_EQ(picture[i], writes[i]);
      endFrame();
    }
  }
}

TEST_F(FrameReplayTest, OutlinesAreTheDrawnAndTheCulledFacesCorners) {
  auto model = loadModel(kVertices, {kFar, kNear, kBack});
  std::vector<uint8_t> drawnMask(kFrameBytes, 0), culledMask(kFrameBytes, 0);
  // Screen points have x to the right and z upwards, while rows run down from the top. With the
  // top at 99 and the left at -160, the point (0, 0) is byte 99 * 320 + 160 = 31840.
  const auto at = [](const std::vector<uint8_t>& mask, const Vec3& s) {
    return mask[(kScreenTop - s.z) * kScreenWidth + (s.x - kScreenLeft)];
  };
  for (const Pass& p : kPasses) {
    drawPass(p.pass, 0, 64, 64, *model);
    std::fill(drawnMask.begin(), drawnMask.end(), 0);
    std::fill(culledMask.begin(), culledMask.end(), 0);
    view::outlineFaces(drawnMask.data(), kCamera, *model, p.pass.flat, FaceFate::Drawn, platform::kOverlayEdge);
    view::outlineFaces(culledMask.data(), kCamera, *model, p.pass.flat, FaceFate::Culled, platform::kOverlayBack);
    const ModelObject& object = model->objects[0];
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      const Vec3& s = object.screenVertices[v];
      // Vertices 6 to 8 belong to the back face alone, so each corner must show in exactly one of
      // the two masks.
      const bool back = v >= 6;
      EXPECT_EQ(at(drawnMask, s), back ? 0 : platform::kOverlayEdge) << p.name << " vertex " << v;
      EXPECT_EQ(at(culledMask, s), back ? platform::kOverlayBack : 0) << p.name << " vertex " << v;
    }
    // The culled outline lies within the back face's corners, left of the rest.
    int32_t right = kScreenLeft;
    for (int32_t v = 6; v < 9; ++v) right = std::max(right, object.screenVertices[v].x);
    for (int i = 0; i < kFrameBytes; ++i) {
      // The column of byte i turned back into a screen x, to compare with the back face's
      // rightmost corner.
      if (culledMask[i] != 0) EXPECT_LE(i % kScreenWidth + kScreenLeft, right);
    }
    // The index counts drawn triangles from 0 in fill order. Two are drawn here, so 1 is the near
    // face and 2 is already past the end.
    EXPECT_EQ(view::drawnTriangle(kCamera, *model, p.pass.flat, 1), &object.faces[1]);
    EXPECT_EQ(view::drawnTriangle(kCamera, *model, p.pass.flat, 2), nullptr) << "the back face is no triangle drawn";
    endFrame();
  }
}

TEST_F(FrameReplayTest, FacetEdgesAreTheBordersOfWhatEachTriangleWrote) {
  auto model = loadModel(kVertices, {kFar, kNear, kBack});
  // For each pixel, the number of the triangle that wrote it last, counted from 1 in draw order; 0
  // means that none did.
  static view::PixelOwner owners[kFrameBytes];
  std::vector<uint8_t> mask(kFrameBytes);
  const auto pixel = [](int32_t x, int32_t y) { return (kScreenTop - y) * kScreenWidth + (x - kScreenLeft); };
  for (const Pass& p : kPasses) {
    drawPass(p.pass, 0, 64, 64, *model);
    view::replayFrame(kCamera, *model, p.pass, view::Viewer::kWholeFrame, nullptr, owners);
    const ModelObject& object = model->objects[0];
    const Vec3& farCorner = object.screenVertices[0];
    const Vec3& nearTop = object.screenVertices[4];
    // The near triangle in the middle, the far one near its lower left
    // corner, nothing at the back face (culled) or outside.
    const int nearMiddle = pixel(0, (object.screenVertices[3].z + nearTop.z) / 2);
    // A few pixels in from the far triangle's lower left corner: inside it, off its edge pixels
    // and clear of the near triangle.
    const int farOnly = pixel(farCorner.x + 6, farCorner.z + 3);
    EXPECT_EQ(owners[nearMiddle], 2) << p.name;
    EXPECT_EQ(owners[farOnly], 1) << p.name;
    // Just below the back face's top corner, a pixel that would have an owner if the face were
    // drawn.
    EXPECT_EQ(owners[pixel(object.screenVertices[7].x, object.screenVertices[7].z - 5)], 0) << p.name;
    for (int i = 0; i < kFrameBytes; ++i) ASSERT_EQ(owners[i] != 0, zBuffer[i] != kDepthReset) << p.name << " " << i;

    std::fill(mask.begin(), mask.end(), 0);
    view::markFacetEdges(mask.data(), owners, platform::kOverlayEdge);
    int64_t marked = 0;
    for (int i = 0; i < kFrameBytes; ++i) {
      if (mask[i] == 0) continue;
      ++marked;
      const int x = i % kScreenWidth, y = i / kScreenWidth;
      bool border = false;
      // A marked pixel needs an owner and at least one of its four neighbours with another owner.
      // Neighbours off the screen are skipped, so the screen's edge alone makes no border. This
      // catches stray marks; the minimum on marked below catches missing ones.
      for (const auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx >= 0 && nx < kScreenWidth && ny >= 0 && ny < kScreenHeight) {
          border = border || owners[ny * kScreenWidth + nx] != owners[i];
        }
      }
      ASSERT_TRUE(owners[i] != 0 && border) << p.name << ": pixel " << i << " is on no triangle's border";
    }
    EXPECT_EQ(mask[nearMiddle], 0);
    EXPECT_EQ(mask[farOnly], 0);
    EXPECT_GT(marked, 150) << "both triangles' outlines, the near one's over the far one";
    endFrame();
  }

  // On a grid of owners: the owned side of every border.
  std::fill(owners, owners + kFrameBytes, 0);
  for (int row = 0; row < 2; ++row) {
    // Two rows at the top left: owner 1 in columns 0 and 1, owner 2 in columns 2 and 3, nothing
    // around them.
    for (int column = 0; column < 4; ++column) owners[row * kScreenWidth + column] = column < 2 ? 1 : 2;
  }
  std::fill(mask.begin(), mask.end(), 0);
  view::markFacetEdges(mask.data(), owners, 9);
  // In the first row column 0 has only its own owner beside and below it, column 1 meets owner 2,
  // and column 3 meets empty pixels. Column 2 stays clear although owner 1 is to its left, so the
  // seam between two triangles is one pixel wide. The second row has empty pixels below it and is
  // marked throughout.
  const int expected[2][5] = {{0, 9, 0, 9, 0}, {9, 9, 9, 9, 0}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 5; ++column) {
      EXPECT_EQ(mask[row * kScreenWidth + column], expected[row][column]) << row << "," << column;
    }
  }
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 9), 6) << "nothing where no triangle wrote";
}

TEST(ScreenLine, WalksTheMajorAxisAndLeavesOutWhatIsOffTheScreen) {
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    int64_t pixels;                       // set in the mask
    std::vector<std::pair<int32_t, int32_t>> on;  // screen points that must be set
  };
  // Both ends count, so -3 to 3 is 7 pixels, and 10 down to -10 is 21, with x halfway from 2 to 0
  // at the middle row. The far lines span over 4000000000 steps, more than 32 bits hold, yet leave
  // just the 320 columns or 200 rows of the screen.
  const Case cases[] = {
      {"a point", 5, 5, 5, 5, 1, {{5, 5}}},
      {"across", -3, 0, 3, 0, 7, {{-3, 0}, {0, 0}, {3, 0}}},
      {"steep, either way round", 2, 10, 0, -10, 21, {{2, 10}, {1, 0}, {0, -10}}},
      {"diagonal", 0, 0, 4, -4, 5, {{2, -2}, {4, -4}}},
      {"through the whole screen from far away", -2000000000, 7, 2000000000, 7, 320, {{-160, 7}, {159, 7}}},
      {"far corners, steep", 0, -2100000000, 0, 2100000000, 200, {{0, -100}, {0, 99}}},
      {"wholly off the screen", 200, 0, 400, 50, 0, {}},
  };
  for (const Case& c : cases) {
    // A fresh mask for each case, so the count covers this line alone. A pixel set twice would
    // still count once.
    std::vector<uint8_t> mask(kFrameBytes, 0);
    view::drawScreenLine(mask.data(), c.x0, c.y0, c.x1, c.y1, 7);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 7), c.pixels) << c.name;
    for (const auto& [x, y] : c.on) {
      EXPECT_EQ(mask[(kScreenTop - y) * kScreenWidth + (x - kScreenLeft)], 7) << c.name << " at " << x << "," << y;
    }
  }
}

TEST(PaletteStrip, EveryEntryOnceAndTheUsedOnesMarked) {
  std::vector<uint8_t> frame(kFrameBytes, 9), mask(kFrameBytes, 0);
  frame[100] = 200;
  // Left unset here: usedEntries has to write all 256 flags, the false ones included. The frame
  // holds just the values 9 and 200.
  bool used[256];
  view::usedEntries(frame.data(), used);
  EXPECT_EQ(std::count(used, used + 256, true), 2);
  // Drawn after usedEntries has read the frame, because the strip puts every palette index into it
  // and all 256 would then count as used.
  view::drawPaletteStrip(frame.data());
  view::markPaletteEntries(mask.data(), used);
  for (int c = 0; c < 256; ++c) {
    const int column = view::kStripLeft + c;
    EXPECT_EQ(frame[view::kStripTop * kScreenWidth + column], c);
    // The marks sit in the mask two rows above the strip, in the entry's own column: ink for a
    // used entry, shade for the others.
    const uint8_t mark = mask[(view::kStripTop - 2) * kScreenWidth + column];
    EXPECT_EQ(mark, c == 9 || c == 200 ? platform::kOverlayInk : platform::kOverlayShade) << c;
    EXPECT_EQ(mask[view::kStripTop * kScreenWidth + column], platform::kOverlayNone) << "the strip shows as it is";
  }
}

}  // namespace
}  // namespace marshook::testing
