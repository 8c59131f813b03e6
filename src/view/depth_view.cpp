#include "view/depth_view.h"

#include "display/surface.h"

namespace marshook::view {

void depthPalette(uint8_t table[kPaletteBytes]) {
  for (int i = 0; i < 256; ++i) {
    table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = static_cast<uint8_t>(i);
  }
}

void depthPicture(const int16_t* depths, uint8_t* frame) {
  // A fill writes only a depth greater than the reset value, so the reset
  // value itself marks an untouched pixel.
  int32_t lowest = INT16_MAX, highest = INT16_MIN;
  for (int i = 0; i < kFrameBytes; ++i) {
    const int32_t d = depths[i];
    if (d == kDepthReset) continue;
    if (d < lowest) lowest = d;
    if (d > highest) highest = d;
  }
  const int32_t range = highest - lowest;
  for (int i = 0; i < kFrameBytes; ++i) {
    const int32_t d = depths[i];
    if (d == kDepthReset) {
      frame[i] = kDepthUntouched;
    } else if (range <= 0) {
      frame[i] = kDepthNearest;
    } else {
      // At most 65535 * 223: no wrap.
      frame[i] = static_cast<uint8_t>(kDepthFarthest + (d - lowest) * (kDepthNearest - kDepthFarthest) / range);
    }
  }
}

}  // namespace marshook::view
