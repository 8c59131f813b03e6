/*
 * Checks the pixel offset table, the life of the frame and depth buffers from construction through
 * the end of a frame to destruction, and the block copy and fill routines. The surface tests work
 * on buffers that the fixture's display has set up, while the block tests need no display and use
 * local arrays with guard values around the target.
 */
#include "display/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/headless_display.h"

namespace marshook {
namespace {

using SurfaceTest = testing::HeadlessDisplayTest;

// x and y count from the screen centre, so the index may be negative; (-160, -100) reaches entry 0
// of the table, 32160 entries before the centre.
int32_t offsetOf(int x, int y) { return pixelOffsetCenter[y * kScreenWidth + x]; }

TEST_F(SurfaceTest, PixelOffsetsAtTheCentreAndCorners) {
  EXPECT_EQ(pixelOffsetCenter - pixelOffsets, 32160);
  EXPECT_EQ(offsetOf(0, 0), 31840);
  EXPECT_EQ(offsetOf(-160, -100), 63680);
  EXPECT_EQ(offsetOf(159, 99), 319);
  EXPECT_EQ(offsetOf(-160, 99), 0);
  EXPECT_EQ(offsetOf(159, -100), 63999);
  // These ranges visit each of the 320 * 200 entries once. Offsets fall as y grows: y = 99 is the
  // top row, y = -100 the bottom one.
  for (int y = -100; y <= 99; ++y) {
    for (int x = -160; x <= 159; ++x) ASSERT_EQ(offsetOf(x, y), (99 - y) * 320 + 160 + x);
  }
}

TEST_F(SurfaceTest, ConstructionLeavesClearFramesAndAResetDepthBuffer) {
  EXPECT_EQ(consoleText(), "ROZI mode ..............");
  EXPECT_EQ(backend_.mode(), platform::kMode13h);
  EXPECT_EQ(vgaMemory, backend_.frameMemory());
  for (int i = 0; i < kFrameBytes; ++i) {
    ASSERT_EQ(backBuffer[i], 0);
    ASSERT_EQ(clearBuffer[i], 0);
    ASSERT_EQ(zBuffer[i], -32000);
  }
}

TEST_F(SurfaceTest, EndFrameResetsDepthShowsTheFrameAndClearsIt) {
  std::vector<uint8_t> shown;
  backend_.onPresent([&](const uint8_t* frame, const platform::Dac&, int64_t) {
    shown.assign(frame, frame + kFrameBytes);
  });
  // As 7 is odd, 256 neighbouring bytes all differ, so a frame copied with a small shift would not
  // match.
  for (int i = 0; i < kFrameBytes; ++i) backBuffer[i] = static_cast<uint8_t>(i * 7);
  zBuffer[0] = 5;
  zBuffer[kFrameBytes - 1] = 1234;
  endFrame();
  // Stops here if no frame was presented, before the loop indexes an empty vector.
  ASSERT_EQ(shown.size(), size_t{kFrameBytes});
  for (int i = 0; i < kFrameBytes; ++i) {
    ASSERT_EQ(shown[i], static_cast<uint8_t>(i * 7));
    ASSERT_EQ(vgaMemory[i], static_cast<uint8_t>(i * 7));
    ASSERT_EQ(backBuffer[i], 0);
    ASSERT_EQ(zBuffer[i], -32000);
  }
  EXPECT_EQ(backend_.framesPresented(), 1);
}

TEST_F(SurfaceTest, DestructionReturnsToTextMode) {
  delete display;
  display = nullptr;
  EXPECT_EQ(backend_.mode(), platform::kModeText);
  EXPECT_EQ(backBuffer, nullptr);
}

// The primitives split the work into words and a tail; fill a guarded area
// and check that exactly `count` units changed, at any alignment.
TEST(BlockPrimitives, StoreExactlyTheCountAtAnyAlignment) {
  for (int32_t count : {0, 1, 2, 3, 4, 5, 7, 8, 64000}) {
    for (int misalign = 0; misalign < 4; ++misalign) {
      // The target starts at index 4 to 7, which leaves at least 4 guard bytes before it and 9
      // after it.
      std::vector<uint8_t> source(count + 8), area(count + 16, 0xEE);
      for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
      copyBlock(count, source.data() + misalign, area.data() + 4 + misalign);
      for (size_t i = 0; i < area.size(); ++i) {
        const bool inside = i >= size_t(4 + misalign) && i < size_t(4 + misalign + count);
        // Target byte 4 + misalign + k comes from source byte misalign + k, hence the distance of
        // 4.
        ASSERT_EQ(area[i], inside ? source[i - 4] : 0xEE) << count << " " << misalign << " " << i;
      }

      // The copy has overwritten the target, so the guard value is restored before the fill is
      // checked.
      std::fill(area.begin(), area.end(), 0xEE);
      fillBytes(0x5A, count, area.data() + 4 + misalign);
      for (size_t i = 0; i < area.size(); ++i) {
        const bool inside = i >= size_t(4 + misalign) && i < size_t(4 + misalign + count);
        ASSERT_EQ(area[i], inside ? 0x5A : 0xEE) << count << " " << misalign << " " << i;
      }
    }
  }
}

TEST(BlockPrimitives, FillWordsStoresWholeSixteenBitEntries) {
  for (int32_t count : {0, 1, 2, 3, 5, 64000}) {
    std::vector<int16_t> area(count + 4, 7);
    // The count is in entries, not bytes. 0x8300 is 33536, which as a signed 16-bit value is 33536
    // - 65536 = -32000, the depth that a reset buffer holds.
    fillWords(0x8300, count, area.data() + 1);
    EXPECT_EQ(area[0], 7);
    for (int32_t i = 0; i < count; ++i) ASSERT_EQ(area[i + 1], -32000) << count;
    EXPECT_EQ(area[count + 1], 7) << count;
  }
  // Unaligned destination: the entries land at odd byte addresses.
  uint8_t bytes[9] = {};
  fillWords(0x1234, 3, bytes + 1);
  // Three entries take bytes 1 to 6, low byte first; bytes 0, 7 and 8 must stay zero.
  const uint8_t expected[9] = {0, 0x34, 0x12, 0x34, 0x12, 0x34, 0x12, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, expected, 9), 0);
}

}  // namespace
}  // namespace marshook
