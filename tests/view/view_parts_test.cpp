// The viewer's parts: the bounds on distance and lights, the depth picture,
// the counts taken after a pass, the overlay's font and frame times.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/placement.h"
#include "geometry/smooth_pass.h"
#include "support/headless_display.h"
#include "view/depth_view.h"
#include "view/frame_counts.h"
#include "view/view_program.h"
#include "view/viewer.h"

namespace marshook::testing {
namespace {

using platform::InputEvent;
using platform::Key;
using view::Shading;
using view::Viewer;

InputEvent key(Key k, bool repeat = false) {
  InputEvent event;
  event.key = k;
  event.repeat = repeat;
  return event;
}

const view::ShadingPalettes kNoPalettes{};

TEST(ViewBounds, DistanceStaysBetweenTheModelsReachAndTheFarLimit) {
  // A lopsided model: its largest radius is the far corner's, 3 4 12 -> 13 * 50.
  auto model = loadModel({{150, 200, 600}, {-10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}});
  Viewer viewer(*model, kNoPalettes);
  EXPECT_EQ(viewer.modelRadius(), 650);
  EXPECT_EQ(viewer.nearest(), 650 + view::kNearMargin);
  EXPECT_EQ(viewer.farthest(), 1140);
  EXPECT_EQ(viewer.distance(), 670) << "Home's 400 is nearer than the model allows";

  struct Case {
    int32_t asked, kept;
  };
  for (const Case& c : {Case{0, 670}, Case{-5000, 670}, Case{671, 671}, Case{1140, 1140}, Case{1141, 1140},
                        Case{INT32_MAX, 1140}, Case{INT32_MIN, 670}}) {
    viewer.setDistance(c.asked);
    EXPECT_EQ(viewer.distance(), c.kept) << c.asked;
  }
  // Keys and wheel stop at the bounds too.
  viewer.setDistance(680);
  viewer.handle(key(Key::Plus));
  EXPECT_EQ(viewer.distance(), 670);
  InputEvent wheel;
  wheel.type = InputEvent::Type::Wheel;
  wheel.wheel = -1000;
  viewer.handle(wheel);
  EXPECT_EQ(viewer.distance(), 1140);

  // A model larger than the far limit allows keeps the near bound.
  auto huge = loadModel({{3000, 0, 0}, {0, 10, 0}, {0, 0, 10}}, {{0, 1, 2}});
  Viewer far(*huge, kNoPalettes);
  EXPECT_EQ(far.nearest(), 3020);
  EXPECT_EQ(far.farthest(), 3020);
  EXPECT_EQ(far.distance(), 3020);

  auto empty = loadModel({}, {});
  Viewer none(*empty, kNoPalettes);
  EXPECT_EQ(none.modelRadius(), 0);
  EXPECT_EQ(none.distance(), 400);
}

TEST(ViewBounds, AtTheNearestDistanceEveryVertexStaysInFrontOfTheEye) {
  // Vertices on the axes and the diagonals, where the rounding of the
  // placement is at its worst, and one at an odd place.
  const std::vector<Vec3> vertices = {{160, 0, 0},  {-160, 0, 0},  {0, 160, 0},   {0, -160, 0},  {0, 0, 160},
                                      {0, 0, -160}, {92, 92, 92},  {-92, 92, -92}, {113, -113, 0}, {7, -150, 55}};
  auto model = loadModel(vertices, {{0, 1, 2}});
  Viewer viewer(*model, kNoPalettes);
  ModelObject& object = model->objects[0];
  int32_t nearestY = INT32_MIN;
  for (int32_t polar = 0; polar < 256; ++polar) {
    for (int32_t azimuth = 0; azimuth < 256; ++azimuth) {
      placeVertices(object, eyeOffset(viewer.nearest(), polar, azimuth), polar, azimuth);
      for (int32_t i = 0; i < object.vertexCount; ++i) nearestY = std::max(nearestY, object.viewVertices[i].y);
    }
  }
  EXPECT_LE(nearestY, -16) << "the flat light's 16 from every face rests on this";
  EXPECT_GE(nearestY, -view::kNearMargin - 4) << "the margin is no larger than it needs to be";
}

TEST(ViewBounds, LightsStayInsideTheShadingTables) {
  auto model = loadModel({{160, 0, 0}, {0, 160, 0}, {0, 0, 160}, {-160, 0, 0}}, {{0, 1, 2}, {0, 2, 3}});
  Viewer viewer(*model, kNoPalettes);
  viewer.setShading(Shading::Flat);
  EXPECT_EQ(viewer.light(), (Vec3{0, 300, 0}));
  // Dragged as far as it goes, to each corner: the point stops at the bound.
  const int32_t bound = viewer.flatLightBound();
  EXPECT_GT(bound, 30000);
  for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
    viewer.home();
    InputEvent event;
    event.type = InputEvent::Type::Drag;
    event.button = platform::Button::Right;
    event.dx = dx * 16 * 100000;
    event.dy = dy * 16 * 100000;
    viewer.handle(event);
    const Vec3 light = viewer.light();
    EXPECT_EQ(light, (Vec3{dx * bound, 300, -dy * bound}));
    // From every face corner at the farthest and the nearest distance, at
    // every angle pair a sixteenth of a turn apart: under 46341, at least 16.
    for (int32_t distance : {viewer.nearest(), viewer.farthest()}) {
      for (int32_t polar = 0; polar < 256; polar += 16) {
        for (int32_t azimuth = 0; azimuth < 256; azimuth += 16) {
          ModelObject& object = model->objects[0];
          placeVertices(object, eyeOffset(distance, polar, azimuth), polar, azimuth);
          for (int32_t i = 0; i < object.vertexCount; ++i) {
            const Vec3& c = object.viewVertices[i];
            const int64_t x = light.x - c.x, y = light.y - c.y, z = light.z - c.z;
            const int64_t square = x * x + y * y + z * z;
            EXPECT_LT(square, int64_t{46341} * 46341);
            EXPECT_GE(square, 16 * 16);
          }
        }
      }
    }
  }
  // The Gouraud direction turns at length 200, whichever way it is dragged.
  viewer.setShading(Shading::Gouraud);
  viewer.home();
  EXPECT_EQ(viewer.light(), (Vec3{0, 200, 0}));
  for (int32_t turn = -300; turn <= 300; turn += 7) {
    for (int32_t tilt = -100; tilt <= 100; tilt += 5) {
      viewer.setGouraudLightAngles(turn, tilt);
      const Vec3 l = viewer.light();
      const int64_t square = int64_t{l.x} * l.x + int64_t{l.y} * l.y + int64_t{l.z} * l.z;
      EXPECT_GE(square, 16 * 16);
      EXPECT_LE(square, 3900 * 3900);
    }
  }
  viewer.setGouraudLightAngles(64, 0);
  EXPECT_GT(viewer.light().x, 190) << "a quarter turn lights from the right";
  viewer.setGouraudLightAngles(0, 100);
  EXPECT_GT(viewer.light().z, 190) << "the tilt stops straight above";
}

TEST(ViewKeys, EachKeyChangesWhatItSays) {
  auto model = loadModel({{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, {{0, 1, 2}});
  struct Case {
    Key key;
    int32_t polar, azimuth, distance;
    Shading shading;
    bool depth, overlay, spinning, quit;
  };
  const Case cases[] = {
      {Key::Left, 67, -63, 400, Shading::Gouraud, false, false, false, false},
      {Key::Right, 67, -59, 400, Shading::Gouraud, false, false, false, false},
      {Key::Up, 69, -61, 400, Shading::Gouraud, false, false, false, false},
      {Key::Down, 65, -61, 400, Shading::Gouraud, false, false, false, false},
      {Key::Plus, 67, -61, 380, Shading::Gouraud, false, false, false, false},
      {Key::Minus, 67, -61, 420, Shading::Gouraud, false, false, false, false},
      {Key::Space, 67, -61, 400, Shading::Gouraud, false, false, true, false},
      {Key::Digit1, 67, -61, 400, Shading::Flat, false, false, false, false},
      {Key::Digit3, 67, -61, 400, Shading::Normal, false, false, false, false},
      {Key::Z, 67, -61, 400, Shading::Gouraud, true, false, false, false},
      {Key::Tab, 67, -61, 400, Shading::Gouraud, false, true, false, false},
      {Key::Escape, 67, -61, 400, Shading::Gouraud, false, false, false, true},
      {Key::None, 67, -61, 400, Shading::Gouraud, false, false, false, false},
  };
  for (const Case& c : cases) {
    Viewer viewer(*model, kNoPalettes);
    viewer.handle(key(c.key));
    EXPECT_EQ(viewer.polar(), c.polar) << static_cast<int>(c.key);
    EXPECT_EQ(viewer.azimuth(), c.azimuth) << static_cast<int>(c.key);
    EXPECT_EQ(viewer.distance(), c.distance) << static_cast<int>(c.key);
    EXPECT_EQ(viewer.shading(), c.shading) << static_cast<int>(c.key);
    EXPECT_EQ(viewer.depthView(), c.depth) << static_cast<int>(c.key);
    EXPECT_EQ(viewer.overlayShown(), c.overlay) << static_cast<int>(c.key);
    EXPECT_EQ(viewer.spinning(), c.spinning) << static_cast<int>(c.key);
    EXPECT_EQ(viewer.quitRequested(), c.quit) << static_cast<int>(c.key);
  }
  // Toggles toggle back; Home brings back the view and lights, not the rest.
  Viewer viewer(*model, kNoPalettes);
  for (Key k : {Key::Space, Key::Space, Key::Z, Key::Z, Key::Tab, Key::Tab}) viewer.handle(key(k));
  EXPECT_FALSE(viewer.spinning() || viewer.depthView() || viewer.overlayShown());
  for (Key k : {Key::Left, Key::Up, Key::Minus, Key::Digit1, Key::Space, Key::Z}) viewer.handle(key(k));
  viewer.setFlatLight(500, -500);
  viewer.handle(key(Key::Home));
  EXPECT_EQ(viewer.polar(), 67);
  EXPECT_EQ(viewer.azimuth(), -61);
  EXPECT_EQ(viewer.distance(), 400);
  EXPECT_EQ(viewer.flatLight(), (Vec3{0, 300, 0}));
  EXPECT_EQ(viewer.shading(), Shading::Flat);
  EXPECT_TRUE(viewer.spinning() && viewer.depthView());
  // Held down, the steps go on and the switches stay as the press left them.
  viewer.handle(key(Key::Digit2));
  for (Key k : {Key::Space, Key::Z, Key::Tab, Key::Digit3, Key::Escape}) viewer.handle(key(k, true));
  EXPECT_TRUE(viewer.spinning() && viewer.depthView());
  EXPECT_FALSE(viewer.overlayShown() || viewer.quitRequested());
  EXPECT_EQ(viewer.shading(), Shading::Gouraud);
  viewer.setAngles(0, 0);
  viewer.handle(key(Key::Minus));
  for (Key k : {Key::Left, Key::Up, Key::Up, Key::Minus}) viewer.handle(key(k, true));
  viewer.handle(key(Key::Home, true));  // no jump back from a held Home
  EXPECT_EQ(viewer.polar(), 4);
  EXPECT_EQ(viewer.azimuth(), -2);
  EXPECT_EQ(viewer.distance(), 440);
  // The spin is the demo's +3 and +3 after each frame; angles never wrap.
  viewer.setAngles(250, 254);
  viewer.advance();
  EXPECT_EQ(viewer.polar(), 253);
  EXPECT_EQ(viewer.azimuth(), 257);
}

TEST(DepthView, WrittenDepthsSpreadOverTheGreysNearestBrightest) {
  struct Case {
    std::vector<std::pair<int, int16_t>> written;  // pixel, depth
    std::vector<std::pair<int, uint8_t>> expected;
  };
  const Case cases[] = {
      // Nothing written: all black.
      {{}, {{0, 0}, {kFrameBytes - 1, 0}}},
      // One depth only: every written pixel brightest.
      {{{5, -400}, {6, -400}}, {{5, 255}, {6, 255}, {7, 0}}},
      // 100 apart: the ends 32 and 255, the middle 32 + 50 * 223 / 100.
      {{{0, -500}, {1, -400}, {2, -450}, {3, -499}}, {{0, 32}, {1, 255}, {2, 143}, {3, 34}}},
      // The widest range a fill can write, next to the reset value.
      {{{10, -31999}, {11, 32767}, {12, 0}}, {{10, 32}, {11, 255}, {12, 32 + 31999 * 223 / 64766}, {13, 0}}},
  };
  std::vector<int16_t> depths(kFrameBytes);
  std::vector<uint8_t> frame(kFrameBytes);
  for (const Case& c : cases) {
    std::fill(depths.begin(), depths.end(), kDepthReset);
    std::fill(frame.begin(), frame.end(), 77);
    for (const auto& [pixel, depth] : c.written) depths[pixel] = depth;
    view::depthPicture(depths.data(), frame.data());
    for (const auto& [pixel, index] : c.expected) EXPECT_EQ(frame[pixel], index) << "pixel " << pixel;
  }
  uint8_t palette[kPaletteBytes];
  view::depthPalette(palette);
  for (int i : {0, 1, 32, 128, 255}) {
    EXPECT_EQ(palette[3 * i], i);
    EXPECT_EQ(palette[3 * i + 1], i);
    EXPECT_EQ(palette[3 * i + 2], i);
  }
}

using FrameCountsTest = HeadlessDisplayTest;

TEST_F(FrameCountsTest, CountsWhatThePassesDidWithoutThem) {
  // Seen from polar 64, azimuth 64 at distance 0 the view is object space:
  // a face at y = -200 facing the eye, the same face wound the other way,
  // and a face far outside the view volume (x beyond f - y) facing the eye.
  auto model = loadModel({{0, -200, 0}, {0, -200, 40}, {40, -200, 0}, {5000, -200, 0}, {5000, -200, 40},
                          {5040, -200, 0}},
                         {{0, 1, 2}, {0, 2, 1}, {3, 4, 5}});
  const Camera camera{100};
  const Vec3 origin{0, 0, 0};
  flatObjectPass(camera, 0, 64, 64, origin, *model, {0, 300, 0}, 2);
  view::FrameCounts flat = view::countFrame(camera, *model, true, zBuffer);
  EXPECT_EQ(flat.faces, 3);
  EXPECT_EQ(flat.rejected, 1);
  EXPECT_EQ(flat.culled, 1);
  EXPECT_EQ(flat.drawn, 1);
  int64_t coloured = 0;
  for (int i = 0; i < kFrameBytes; ++i) coloured += backBuffer[i] != 0;
  EXPECT_GT(coloured, 500);
  EXPECT_EQ(flat.pixels, coloured) << "a lit face colours every pixel it writes";
  endFrame();

  // The smooth pass tests no view volume: the far face reaches the fill,
  // which draws none of its pixels, off the screen as it is.
  smoothObjectPass(camera, 0, 64, 64, origin, *model, {0, 200, 0}, kShadingGouraud);
  const view::FrameCounts smooth = view::countFrame(camera, *model, false, zBuffer);
  EXPECT_EQ(smooth.rejected, 0);
  EXPECT_EQ(smooth.culled, 1);
  EXPECT_EQ(smooth.drawn, 2);
  EXPECT_EQ(smooth.pixels, flat.pixels);
  endFrame();
}

TEST(FrameTimes, MedianOfTheLastSecond) {
  view::FrameTimes times;
  EXPECT_LT(times.medianMs(0), 0) << "nothing measured yet";
  // Old, slow frames fall out of the second; the recent ones decide.
  times.add(1'000'000, 90'000);
  times.add(1'200'000, 90'000);
  times.add(2'100'000, 1'000);
  times.add(2'200'000, 3'000);
  times.add(2'300'000, 2'000);
  EXPECT_DOUBLE_EQ(times.medianMs(2'300'000), 2.0);
  times.add(2'300'000, 4'000);
  EXPECT_DOUBLE_EQ(times.medianMs(2'300'000), 2.5);
  // A long run keeps only the newest frames.
  for (int i = 0; i < 1000; ++i) times.add(3'000'000 + i, 500);
  EXPECT_DOUBLE_EQ(times.medianMs(3'001'000), 0.5);
}

}  // namespace
}  // namespace marshook::testing

namespace marshook::testing {
namespace {

using ViewerViewsTest = HeadlessDisplayTest;

TEST_F(ViewerViewsTest, TheViewsToggleAndTheStepWalksTheFillOrder) {
  // Three triangles facing the eye at polar 64, azimuth 64 (object space,
  // moved 400 along the view's -y), and one culled.
  auto model = loadModel({{-90, 0, -60}, {0, 0, 90}, {90, 0, -60}, {-40, 100, -30}, {0, 100, 40}, {40, 100, -30}},
                         {{0, 1, 2}, {3, 4, 5}, {0, 2, 1}, {3, 5, 4}, {0, 4, 2}});
  Viewer viewer(*model, kNoPalettes);
  viewer.setAngles(64, 64);
  for (Key k : {Key::E, Key::B, Key::O, Key::P}) viewer.handle(key(k));
  EXPECT_TRUE(viewer.edgesShown() && viewer.culledShown() && viewer.overdrawView() && viewer.paletteShown());
  for (Key k : {Key::E, Key::B, Key::O, Key::P}) viewer.handle(key(k, true));
  EXPECT_TRUE(viewer.edgesShown() && viewer.culledShown() && viewer.overdrawView() && viewer.paletteShown())
      << "held, a switch stays";
  for (Key k : {Key::E, Key::B, Key::O, Key::P}) viewer.handle(key(k));
  EXPECT_FALSE(viewer.edgesShown() || viewer.culledShown() || viewer.overdrawView() || viewer.paletteShown());
  EXPECT_FALSE(viewer.overlayWanted());

  viewer.drawFrame();
  const std::vector<uint8_t> whole(backBuffer, backBuffer + kFrameBytes);
  endFrame();
  viewer.handle(key(Key::BracketRight));
  EXPECT_EQ(viewer.step(), Viewer::kWholeFrame) << "] from the whole frame stays there";
  struct Step {
    Key key;
    bool repeat;
    int64_t step;
  };
  viewer.handle(key(Key::BracketLeft));
  viewer.drawFrame();
  endFrame();
  EXPECT_EQ(viewer.step(), 2) << "[ from the whole frame: one triangle short of it";
  for (const Step& s : {Step{Key::BracketLeft, true, 1},
                        Step{Key::BracketLeft, true, 0}, Step{Key::BracketLeft, false, 0},
                        Step{Key::BracketRight, true, 1}, Step{Key::Home, false, 1},
                        Step{Key::BracketRight, false, 2}, Step{Key::BracketRight, false, 3},
                        Step{Key::BracketRight, true, 3}, Step{Key::End, false, Viewer::kWholeFrame}}) {
    viewer.handle(key(s.key, s.repeat));
    EXPECT_EQ(viewer.step(), s.step);
  }
  // At every triangle the step is the whole frame, byte for byte; at one
  // fewer it is not, and the one drawn last is the second drawn.
  viewer.setAngles(64, 64);  // again, after Home
  viewer.setStep(3);
  EXPECT_TRUE(viewer.overlayWanted());
  viewer.drawFrame();
  ASSERT_EQ(viewer.triangles(), 3);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), backBuffer));
  endFrame();
  viewer.setStep(2);
  viewer.drawFrame();
  EXPECT_FALSE(std::equal(whole.begin(), whole.end(), backBuffer));
  EXPECT_EQ(viewer.lastStepped(), &model->objects[0].faces[1]);
  endFrame();
}

}  // namespace
}  // namespace marshook::testing
