#pragma once

#include <cstdint>

namespace marshook::platform {

// The colour table as the two DAC ports drive it: a write to the index port
// selects a colour, each data write sets the next 6-bit component, and after
// every third write the DAC moves on to the next colour by itself.
class Dac {
 public:
  Dac() { reset(); }

  // Back to the standard colours of a freshly set 256-colour mode.
  void reset();
  void writeIndex(uint8_t colour);
  void writeData(uint8_t value);

  // colours()[c][0..2]: red, green, blue of colour c, 0 to 63.
  const uint8_t (&colours() const)[256][3] { return colours_; }

  // The 256 colours widened to 8 bits, 768 bytes red, green, blue.
  void toRgb8(uint8_t rgb[768]) const;

 private:
  uint8_t colours_[256][3];
  uint8_t colour_ = 0;
  uint8_t component_ = 0;
};

// 6-bit DAC level to 8 bits, rounded: 0 -> 0, 63 -> 255. The one widening used
// by every output (window, PNG, GIF, raw video, web page).
constexpr uint8_t widenComponent(uint8_t v) {
  return static_cast<uint8_t>((v * 255 + 31) / 63);
}

}  // namespace marshook::platform
