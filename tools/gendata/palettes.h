#pragma once

#include <cstdint>
#include <string>

namespace marshook::gendata {

// 768 bytes each: 256 colours of red, green, blue, 8 bits per component.
// Colour 0 is the cleared frame, so it stays black in all three.
std::string grayPalette();         // flat shades 0 to 254
std::string gouraudBluePalette();  // Gouraud intensities 0 to 254
std::string pixelBluePalette();    // per-pixel colours: 0 away, 65 side-on, 195 facing

}  // namespace marshook::gendata
