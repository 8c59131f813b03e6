#include <gtest/gtest.h>

#include <memory>

#include "app/demo_run.h"
#include "display/frame_cycle.h"
#include "geometry/flat_pass.h"
#include "geometry/smooth_pass.h"
#include "model/model.h"

namespace marshook::testing {
namespace {

using DemoSequenceTest = DemoRunTest;

// When the key comes decides only whether phase 3 draws: the first two
// phases run to their end whatever the keyboard does, and phase 3 tests for
// the key before each frame.
TEST_F(DemoSequenceTest, KeyEndsTheRunOnlyAtPhaseThreesTests) {
  struct Case {
    int64_t keyAfter;
    int64_t framesShown;
  };
  const Case cases[] = {
      {0, kPhase3Start},                 // waiting before the first frame
      {10, kPhase3Start},                // during phase 1
      {kLetterPhaseFrames, kPhase3Start},  // at the start of phase 2
      {kPhase3Start - 1, kPhase3Start},  // during phase 2's last frame
      {kPhase3Start, kPhase3Start},      // waiting when phase 3 begins: it draws nothing
      {kPhase3Start + 1, kPhase3Start + 1},
      {kPhase3Start + 7, kPhase3Start + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key after " << c.keyAfter << " frames");
    platform::HeadlessBackend backend;
    backend.keyAfterFrames(c.keyAfter);
    platform::setBackend(&backend);
    runProgram();
    EXPECT_EQ(backend.framesPresented(), c.framesShown);
    EXPECT_EQ(backend.mode(), platform::kModeText) << "the Display is closed at the end";
    EXPECT_EQ(display, nullptr);
    EXPECT_TRUE(backend.keyWaiting()) << "the key that ends it stays unread";
  }
}

// A phase's palette is loaded after the previous phase's last endFrame: the
// last frame of a phase is shown in its own colours, and a key during phase
// 1 leaves phase 2's last frame on the screen in phase 3's colours.
TEST_F(DemoSequenceTest, PalettesChangeBetweenPhases) {
  const auto gray = dacColoursOfPaletteFile("gray256.pal");
  const auto blueG = dacColoursOfPaletteFile("blueg.pal");
  const auto blueP = dacColoursOfPaletteFile("bluep.pal");
  ASSERT_FALSE(gray.empty() || blueG.empty() || blueP.empty()) << "palette files in " MARSHOOK_DATA_DIR;
  ASSERT_NE(gray, blueG);
  ASSERT_NE(blueG, blueP);

  play(10);
  ASSERT_EQ(frames_.size(), static_cast<size_t>(kPhase3Start));
  EXPECT_EQ(frames_[0].colours, gray);
  EXPECT_EQ(frames_[kLetterPhaseFrames - 1].colours, gray);
  EXPECT_EQ(frames_[kLetterPhaseFrames].colours, blueG);
  EXPECT_EQ(frames_[kPhase3Start - 1].colours, blueG);
  EXPECT_EQ(coloursOf(platform::dac()), blueP) << "bluep.pal is loaded before the key ends it";
  // The demonstration itself says nothing but the mode message.
  EXPECT_EQ(consoleText(), "ROZI mode ..............");
}

TEST_F(DemoSequenceTest, PhaseThreeFramesAreShownInItsOwnColours) {
  play(kPhase3Start + 2);
  ASSERT_EQ(frames_.size(), static_cast<size_t>(kPhase3Start + 2));
  EXPECT_EQ(frames_[kPhase3Start].colours, dacColoursOfPaletteFile("bluep.pal"));
}

// Draws one frame from nothing but the script's stated values, on a Display
// of its own, and returns what it showed.
class ScriptFrame {
 public:
  ScriptFrame() {
    platform::setBackend(&backend_);
    backend_.onPresent([this](const uint8_t* frame, const platform::Dac&, int64_t) {
      shown_.assign(frame, frame + kFrameBytes);
    });
    display = new Display;
  }
  ~ScriptFrame() {
    delete display;
    display = nullptr;
    platform::setBackend(nullptr);
  }

  // Letter k at `first + k * (150, 150, -150)` with both angles `angle - 5k`.
  std::vector<uint8_t> letters(Vec3 first, int32_t angle) {
    const char* files[] = {"m.3d1", "a.3d1", "r.3d1", "s.3d1", "h.3d1", "o.3d1", "o.3d1", "k.3d1"};
    for (int k = 0; k < 8; ++k) {
      Model letter(files[k]);
      const Vec3 position{first.x + 150 * k, first.y + 150 * k, first.z - 150 * k};
      flatObjectPass(camera_, 380, angle - 5 * k, angle - 5 * k, position, letter, {0, 300, 0}, 2);
    }
    endFrame();
    return shown_;
  }

  std::vector<uint8_t> spinner(int32_t polar, int32_t azimuth, const Vec3& light, int32_t shading) {
    Model tour("tour.3d1");
    smoothObjectPass(camera_, 400, polar, azimuth, {0, 0, 0}, tour, light, shading);
    endFrame();
    return shown_;
  }

 private:
  platform::HeadlessBackend backend_;
  Camera camera_{100};
  std::vector<uint8_t> shown_;
};

// The first and last frame of every phase, against the positions and angles
// the script is known to reach there. Phase 1's first frame already has one
// step applied; phase 3 starts exactly where phase 2 stopped.
TEST_F(DemoSequenceTest, PhaseEndsShowTheScriptedPositionsAndAngles) {
  const int64_t last1 = kLetterPhaseFrames - 1;
  const int64_t last2 = kPhase3Start - 1;
  play(kPhase3Start + 1, {0, last1, kLetterPhaseFrames, last2, kPhase3Start});
  ASSERT_EQ(frames_.size(), static_cast<size_t>(kPhase3Start + 1));

  const auto script = std::make_unique<ScriptFrame>();
  struct Expected {
    int64_t frame;
    std::vector<uint8_t> pixels;
  };
  const Expected expected[] = {
      {0, script->letters({222, -25, -122}, 35)},
      {last1, script->letters({-1206, -1300, 1306}, 86)},
      {kLetterPhaseFrames, script->spinner(67, -61, {0, 200, 0}, kShadingGouraud)},
      {last2, script->spinner(814, 686, {0, 200, 0}, kShadingGouraud)},
      {kPhase3Start, script->spinner(817, 689, {0, 20, 0}, kShadingNormal)},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(::testing::Message() << "frame " << e.frame);
    const std::vector<uint8_t>& shown = kept_[e.frame];
    ASSERT_EQ(shown.size(), static_cast<size_t>(kFrameBytes));
    size_t drawn = 0;
    for (uint8_t index : shown) drawn += index != 0;
    EXPECT_GT(drawn, 500u) << "a frame with something on it";
    EXPECT_TRUE(shown == e.pixels);
  }
}

}  // namespace
}  // namespace marshook::testing
