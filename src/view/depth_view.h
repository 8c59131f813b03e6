#pragma once

// The depth view: the depth buffer shown instead of the colours, through a
// grey palette of its own.

#include <cstdint>

#include "display/display.h"

namespace marshook::view {

constexpr uint8_t kDepthUntouched = 0;  // black
constexpr uint8_t kDepthFarthest = 32;
constexpr uint8_t kDepthNearest = 255;

// Entry i is the grey of 8-bit value i.
void depthPalette(uint8_t table[kPaletteBytes]);

// One colour index per pixel from the frame's depths: pixels no fill wrote
// (still at the reset value) are black; a written depth d goes to
// 32 + (d - dmin) * 223 / (dmax - dmin) over the frame's written depths
// dmin to dmax, so the nearest (largest d) is brightest; 255 for all of them
// when every written depth is the same.
void depthPicture(const int16_t* depths, uint8_t* frame);

}  // namespace marshook::view
