#include "platform/dac.h"

#include <cstring>

namespace marshook::platform {
namespace {

// The 256-colour mode's start-up colours, from their public description:
// the 16 basic colours, 16 greys, nine 24-step hue rings (three intensities
// times three saturations) and 8 blacks.
struct DefaultColours {
  uint8_t rgb[256][3] = {};

  DefaultColours() {
    static const uint8_t basic[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    // Per ring, the five levels from the low component to the high one.
    static const uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

    int c = 0;
    for (const auto& colour : basic) std::memcpy(rgb[c++], colour, 3);
    for (uint8_t g : greys) rgb[c][0] = rgb[c][1] = rgb[c][2] = g, ++c;
    for (const auto& level : levels) {
      // The ring runs blue, magenta, red, yellow, green, cyan and back: one
      // component at a time rises or falls through the three middle levels.
      uint8_t r = level[0], g = level[0], b = level[4];
      uint8_t* rising[] = {&r, &b, &g, &r, &b, &g};
      const bool up[] = {true, false, true, false, true, false};
      for (int side = 0; side < 6; ++side) {
        for (int step = 0; step < 4; ++step) {
          rgb[c][0] = r, rgb[c][1] = g, rgb[c][2] = b, ++c;
          *rising[side] = level[up[side] ? step + 1 : 3 - step];
        }
      }
    }
    // Colours 248 to 255 stay black.
  }
};

const DefaultColours defaultColours;

}  // namespace

void Dac::reset() {
  std::memcpy(colours_, defaultColours.rgb, sizeof colours_);
  colour_ = 0;
  component_ = 0;
}

void Dac::writeIndex(uint8_t colour) {
  colour_ = colour;
  component_ = 0;
}

void Dac::writeData(uint8_t value) {
  colours_[colour_][component_] = value & 63;
  if (++component_ == 3) {
    component_ = 0;
    ++colour_;  // wraps from 255 to 0, as the hardware index does
  }
}

void Dac::toRgb8(uint8_t rgb[768]) const {
  for (int c = 0; c < 256; ++c) {
    for (int k = 0; k < 3; ++k) rgb[c * 3 + k] = widenComponent(colours_[c][k]);
  }
}

}  // namespace marshook::platform
