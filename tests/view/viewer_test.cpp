// The viewer: the demo's frames at the demo's view, a scripted session on the
// headless back end, and the bounds it keeps the view and the lights in.

#include "view/viewer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_run.h"
#include "display/frame_cycle.h"
#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/placement.h"
#include "geometry/smooth_pass.h"
#include "view/depth_view.h"
#include "view/view_program.h"

namespace marshook::testing {
namespace {

using platform::InputEvent;
using platform::Key;
using view::Shading;
using view::Viewer;

InputEvent key(Key k) {
  InputEvent event;
  event.type = InputEvent::Type::Key;
  event.key = k;
  return event;
}

InputEvent drag(platform::Button button, int32_t dx, int32_t dy) {
  InputEvent event;
  event.type = InputEvent::Type::Drag;
  event.button = button;
  event.dx = dx;
  event.dy = dy;
  return event;
}

InputEvent wheel(int32_t notches) {
  InputEvent event;
  event.type = InputEvent::Type::Wheel;
  event.wheel = notches;
  return event;
}

struct Shown {
  std::vector<uint8_t> frame;
  std::vector<uint8_t> colours;
  bool overlay = false;
};

// The demo's whole run first, for its frames; then the viewer on the same
// headless back end, from the data folder.
class ViewerDemoTest : public DemoRunTest {
 protected:
  // Opens a Display on the back end and loads what the viewer loads.
  void openViewer() {
    shown_.clear();
    backend_.onPresent([this](const uint8_t* frame, const platform::Dac& dac, int64_t) {
      shown_.push_back({{frame, frame + kFrameBytes}, coloursOf(dac), backend_.overlay() != nullptr});
    });
    platform::setBackend(&backend_);
    display = new Display;
    ASSERT_TRUE(view::loadShadingPalettes(palettes_));
    model_ = std::make_unique<Model>("tour.3d1");
    viewer_ = std::make_unique<Viewer>(*model_, palettes_);
  }

  void TearDown() override {
    viewer_.reset();
    delete display;
    display = nullptr;
    DemoRunTest::TearDown();
  }

  const Shown& drawOne() {
    viewer_->drawFrame();
    endFrame();
    viewer_->advance();
    return shown_.back();
  }

  view::ShadingPalettes palettes_;
  std::unique_ptr<Model> model_;
  std::unique_ptr<Viewer> viewer_;
  std::vector<Shown> shown_;
};

TEST_F(ViewerDemoTest, AtTheDemosViewItDrawsTheDemosFrames) {
  // Phase 2 frame n is drawn at 67 + 3n, -61 + 3n, phase 3 frame m at
  // 817 + 3m, 689 + 3m; both at distance 400.
  struct Case {
    int64_t demoFrame;
    Shading shading;
    int32_t polar, azimuth;
  };
  const Case cases[] = {
      {kLetterPhaseFrames, Shading::Gouraud, 67, -61},
      {kLetterPhaseFrames + 1, Shading::Gouraud, 70, -58},
      {kLetterPhaseFrames + 97, Shading::Gouraud, 67 + 3 * 97, -61 + 3 * 97},
      {kPhase3Start - 1, Shading::Gouraud, 814, 686},
      {kPhase3Start, Shading::Normal, 817, 689},
      {kPhase3Start + 1, Shading::Normal, 820, 692},
      {kPhase3Start + 40, Shading::Normal, 817 + 120, 689 + 120},
  };
  play(kPhase3Start + 41);
  ASSERT_EQ(frames_.size(), static_cast<size_t>(kPhase3Start + 41));
  openViewer();
  for (const Case& c : cases) {
    viewer_->setShading(c.shading);
    viewer_->setAngles(c.polar, c.azimuth);
    const Shown& shown = drawOne();
    EXPECT_EQ(shownFrameHash(shown.frame.data(), platform::dac()), frames_[c.demoFrame].hash)
        << "demo frame " << c.demoFrame;
    EXPECT_EQ(shown.colours, frames_[c.demoFrame].colours) << "demo frame " << c.demoFrame;
  }

  // Spinning from Home is the second phase itself, frame for frame.
  viewer_->setShading(Shading::Gouraud);
  viewer_->home();
  viewer_->handle(key(Key::Space));
  for (int64_t n = 0; n < 6; ++n) {
    const Shown& shown = drawOne();
    EXPECT_EQ(shownFrameHash(shown.frame.data(), platform::dac()), frames_[kLetterPhaseFrames + n].hash)
        << "spin frame " << n;
  }
}

// The frame the passes draw themselves at a view, and what the depth view
// makes of it; the reference for the scripted session.
struct Reference {
  Shading shading;
  int32_t polar, azimuth, distance;
  bool depth;
  Vec3 light;
};

std::vector<uint8_t> drawReference(Model& model, const Reference& r) {
  const Camera camera{100};
  const Vec3 origin{0, 0, 0};
  if (r.shading == Shading::Flat) {
    flatObjectPass(camera, r.distance, r.polar, r.azimuth, origin, model, r.light, 2);
  } else {
    smoothObjectPass(camera, r.distance, r.polar, r.azimuth, origin, model, r.light,
                     r.shading == Shading::Gouraud ? kShadingGouraud : kShadingNormal);
  }
  if (r.depth) view::depthPicture(zBuffer, backBuffer);
  std::vector<uint8_t> frame(backBuffer, backBuffer + kFrameBytes);
  endFrame();
  return frame;
}

TEST_F(ViewerDemoTest, AScriptedSessionTurnsShadesAndEnds) {
  const Vec3 gouraud{0, 200, 0}, flat{0, 300, 0}, normal{0, 20, 0};
  // Keys and pointer moves, each before the frame given, and the frame the
  // passes draw for the view they leave.
  struct Step {
    int64_t beforeFrame;
    std::vector<InputEvent> input;
    Reference expected;
    int paletteIndex;  // -1: the depth view's greys
  };
  const std::vector<Step> steps = {
      {0, {}, {Shading::Gouraud, 67, -61, 400, false, gouraud}, 1},
      {1, {key(Key::Right), key(Key::Right), key(Key::Right), key(Key::Up)},
       {Shading::Gouraud, 69, -55, 400, false, gouraud}, 1},
      {2, {key(Key::Digit1)}, {Shading::Flat, 69, -55, 400, false, flat}, 0},
      {3, {key(Key::Minus), key(Key::Minus), key(Key::Digit3)}, {Shading::Normal, 69, -55, 440, false, normal}, 2},
      {4, {key(Key::Z)}, {Shading::Normal, 69, -55, 440, true, normal}, -1},
      // 64 sixteenths (4 pixels) to the right is two steps; the 20 down are
      // not yet one and wait for more. One wheel notch away brings it nearer.
      {5, {key(Key::Z), drag(platform::Button::Left, 64, 20), wheel(1)},
       {Shading::Normal, 69, -53, 420, false, normal}, 2},
      {6, {drag(platform::Button::Left, 0, 12)}, {Shading::Normal, 68, -53, 420, false, normal}, 2},
      // A right drag in the flat view moves the light point: 3 pixels right
      // and 2 up is 24 in x and 16 in z.
      {7, {key(Key::Digit1), drag(platform::Button::Right, 48, -32)}, {Shading::Flat, 68, -53, 420, false, {24, 300, 16}}, 0},
      {8, {key(Key::Home), key(Key::Digit2), key(Key::Space), key(Key::Tab)},
       {Shading::Gouraud, 67, -61, 400, false, gouraud}, 1},
      {9, {}, {Shading::Gouraud, 70, -58, 400, false, gouraud}, 1},
  };
  play(kPhase3Start + 1);  // the palettes as the demo's DAC holds them
  const std::vector<uint8_t> paletteColours[3] = {frames_[0].colours, frames_[kLetterPhaseFrames].colours,
                                                   frames_[kPhase3Start].colours};
  // The back end counts the demo's frames too.
  const int64_t before = backend_.framesPresented();
  for (const Step& step : steps) {
    for (const InputEvent& event : step.input) backend_.scheduleInput(before + step.beforeFrame, event);
  }
  backend_.scheduleInput(before + 10, key(Key::Escape));
  shown_.clear();
  backend_.onPresent([this](const uint8_t* frame, const platform::Dac& dac, int64_t) {
    shown_.push_back({{frame, frame + kFrameBytes}, coloursOf(dac), backend_.overlay() != nullptr});
  });
  platform::setBackend(&backend_);
  const int failures = platform::loadFailures();
  view::runViewer("tour.3d1");
  EXPECT_EQ(platform::loadFailures(), failures);
  EXPECT_EQ(backend_.framesPresented() - before, 10) << "Escape ends it before the eleventh frame";
  EXPECT_EQ(backend_.mode(), platform::kModeText);
  EXPECT_EQ(backend_.overlay(), nullptr) << "the overlay goes with the viewer";
  ASSERT_EQ(shown_.size(), 10u);
  std::vector<uint8_t> greys(768);
  for (int i = 0; i < 768; ++i) greys[i] = static_cast<uint8_t>(i / 3 >> 2);

  backend_.onPresent(nullptr);  // the references are not shown frames
  display = new Display;
  model_ = std::make_unique<Model>("tour.3d1");
  for (const Step& step : steps) {
    const Shown& shown = shown_[step.beforeFrame];
    EXPECT_TRUE(shown.frame == drawReference(*model_, step.expected)) << "frame " << step.beforeFrame;
    EXPECT_EQ(shown.colours, step.paletteIndex < 0 ? greys : paletteColours[step.paletteIndex])
        << "frame " << step.beforeFrame;
    EXPECT_EQ(shown.overlay, step.beforeFrame >= 8) << "frame " << step.beforeFrame;
  }
}

}  // namespace
}  // namespace marshook::testing
