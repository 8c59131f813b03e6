#pragma once

#include <cstdint>

namespace marshook {

constexpr int kPaletteBytes = 768;

// Opens the 256-colour surface on construction and closes it on destruction;
// the buffers themselves are the program-wide variables of surface.h.
class Display {
 public:
  // Zeroed here (not left unset) so that a short text palette never sends
  // unset bytes to the DAC.
  uint8_t palette[kPaletteBytes] = {};

  Display();
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Writes 256 colours to the DAC, reducing each 8-bit component to its
  // upper 6 bits in place: the caller's table holds the 6-bit values after.
  void setPalette(uint8_t* table);
  // A 768-byte binary palette file.
  void loadPalette(const char* name);
  // Decimal components, each followed by white space, into `palette`.
  void loadTextPalette(const char* name);
};

}  // namespace marshook
