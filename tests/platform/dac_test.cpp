/*
 * Checks the palette device's write sequence, its starting colours and the widening of 6-bit
 * components to 8 bits, and then the scripted key of the headless backend. Palette writes depend
 * on order: an index is set first, then data bytes fill red, green and blue in turn.
 */
#include "platform/dac.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/headless.h"
#include "platform/platform.h"

namespace marshook::platform {
namespace {

TEST(Dac, AdvancesAfterEveryThirdDataWrite) {
  Dac dac;
  dac.writeIndex(254);
  // Seven bytes from index 254: 1 to 3 fill colour 254, 4 to 6 fill 255, and 7 is the red of the
  // next colour.
  for (uint8_t v : {1, 2, 3, 4, 5, 6, 7}) dac.writeData(v);
  EXPECT_EQ(dac.colours()[254][0], 1);
  EXPECT_EQ(dac.colours()[254][2], 3);
  EXPECT_EQ(dac.colours()[255][0], 4);
  EXPECT_EQ(dac.colours()[255][2], 6);
  EXPECT_EQ(dac.colours()[0][0], 7);  // the index wraps to colour 0
  dac.writeIndex(10);                 // a new index restarts at red
  dac.writeData(9);
  EXPECT_EQ(dac.colours()[10][0], 9);
}

TEST(Dac, StartsWithTheStandardColours) {
  const Dac dac;
  const auto& c = dac.colours();
  // Copies a colour's components into ints, so that whole colours compare at once and print as
  // numbers.
  const auto rgb = [&](int i) { return std::array<int, 3>{c[i][0], c[i][1], c[i][2]}; };
  EXPECT_EQ(rgb(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(6), (std::array<int, 3>{42, 21, 0}));  // brown, not dark yellow
  EXPECT_EQ(rgb(15), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(16), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(rgb(23), (std::array<int, 3>{24, 24, 24}));
  EXPECT_EQ(rgb(31), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(rgb(32), (std::array<int, 3>{0, 0, 63}));   // blue
  EXPECT_EQ(rgb(36), (std::array<int, 3>{63, 0, 63}));  // magenta
  EXPECT_EQ(rgb(40), (std::array<int, 3>{63, 0, 0}));   // red
  EXPECT_EQ(rgb(44), (std::array<int, 3>{63, 63, 0}));  // yellow
  EXPECT_EQ(rgb(48), (std::array<int, 3>{0, 63, 0}));   // green
  EXPECT_EQ(rgb(52), (std::array<int, 3>{0, 63, 63}));  // cyan
  EXPECT_EQ(rgb(55), (std::array<int, 3>{0, 16, 63}));
  EXPECT_EQ(rgb(104), (std::array<int, 3>{0, 0, 28}));
  EXPECT_EQ(rgb(247), (std::array<int, 3>{11, 12, 16}));
  EXPECT_EQ(rgb(248), (std::array<int, 3>{0, 0, 0}));
}

TEST(Dac, WideningToEightBits) {
  // Adding 31 before dividing by 63 rounds to the nearest value: 1 gives 286 / 63 = 4, and 32
  // gives 8191 / 63 = 130.
  for (int v = 0; v < 64; ++v) EXPECT_EQ(widenComponent(v), (v * 255 + 31) / 63) << v;
  EXPECT_EQ(widenComponent(0), 0);
  EXPECT_EQ(widenComponent(1), 4);
  EXPECT_EQ(widenComponent(32), 130);
  EXPECT_EQ(widenComponent(63), 255);
}

TEST(HeadlessBackend, KeyBecomesWaitingAfterTheScriptedFrameAndStays) {
  HeadlessBackend backend;
  EXPECT_FALSE(backend.keyWaiting());  // no key unless scripted
  // Only present moves the count on, so the key appears after the second frame, not before.
  backend.keyAfterFrames(2);
  Dac dac;
  uint8_t frame[1] = {};
  EXPECT_FALSE(backend.keyWaiting());
  backend.present(frame, dac);
  EXPECT_FALSE(backend.keyWaiting());
  backend.present(frame, dac);
  EXPECT_TRUE(backend.keyWaiting());
  EXPECT_TRUE(backend.keyWaiting());  // asking does not consume it
  // A count of 0 is met at once, with no further frame.
  backend.keyAfterFrames(0);
  EXPECT_TRUE(backend.keyWaiting());
}

}  // namespace
}  // namespace marshook::platform
