// Framing a small thumbnail: the model with a margin, 4:3 on the screen,
// never beyond the frame nor finer than the picture it becomes.

#include <gtest/gtest.h>

#include <vector>

#include "display/surface.h"
#include "media/thumbnail.h"

namespace marshook::media {
namespace {

TEST(Thumbnail, TheFramingHoldsTheModelAt4To3InsideTheFrame) {
  struct Case {
    const char* what;
    FrameRect drawn;
    int minWidth;
  };
  const Case cases[] = {
      {"a model in the middle", {120, 70, 80, 60}, 128},
      {"a tall thin one", {155, 20, 10, 160}, 128},
      {"a speck: no finer than the picture", {160, 100, 2, 2}, 128},
      {"one against the top left corner", {0, 0, 40, 30}, 16},
      {"one against the bottom right corner", {300, 180, 20, 20}, 16},
      {"the whole screen", {0, 0, kScreenWidth, kScreenHeight}, 128},
  };
  for (const Case& c : cases) {
    const FrameRect f = framingOf(c.drawn, c.minWidth);
    EXPECT_GE(f.x, 0) << c.what;
    EXPECT_GE(f.y, 0) << c.what;
    EXPECT_LE(f.x + f.width, kScreenWidth) << c.what;
    EXPECT_LE(f.y + f.height, kScreenHeight) << c.what;
    EXPECT_GE(f.width, c.minWidth) << c.what;
    // A frame pixel is 1.2 times as tall as wide: 8 across to 5 down is 4:3.
    EXPECT_NEAR(f.width * 5.0 / (f.height * 8.0), 1.0, 0.02) << c.what;
    // The model itself, margin or not, stays inside.
    EXPECT_LE(f.x, c.drawn.x) << c.what;
    EXPECT_LE(f.y, c.drawn.y) << c.what;
    EXPECT_GE(f.x + f.width, c.drawn.x + c.drawn.width) << c.what;
    EXPECT_GE(f.y + f.height, c.drawn.y + c.drawn.height) << c.what;
  }
}

TEST(Thumbnail, TheDrawnRectangleIsWhatIsNotBackground) {
  std::vector<uint8_t> frame(kFrameBytes, 0);
  EXPECT_EQ(drawnRect(frame.data()).width, 0);
  frame[10 * kScreenWidth + 30] = 7;
  frame[50 * kScreenWidth + 5] = 200;
  const FrameRect r = drawnRect(frame.data());
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 10);
  EXPECT_EQ(r.width, 26);
  EXPECT_EQ(r.height, 41);
}

}  // namespace
}  // namespace marshook::media
