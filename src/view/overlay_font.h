#pragma once

// The overlay's lettering: a 5 x 7 bitmap font of our own, capitals, digits
// and the punctuation the overlay needs, drawn into an overlay mask of frame
// pixels (platform/input.h) that the back end lays over the picture.

#include <cstdint>

#include "platform/input.h"

namespace marshook::view {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// A character cell: one column and one row of space around the glyph.
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kCellHeight = kGlyphHeight + 2;

// Rows of the glyph of c from the top, bit 4 the leftmost column. Small
// letters are drawn as capitals; a character the font lacks comes out as a
// filled box, so that it shows rather than vanishes.
const uint8_t* glyphRows(char c);

// Writes one line of text into the mask (kScreenWidth x kScreenHeight
// values) with its top-left cell corner at (x, y): ink for the letters,
// shade for the rest of each cell, so the text stands out from any picture.
// Whatever falls outside the mask is left out. Returns the x after the line.
// Other values for ink and shade write the text into a frame of colour
// indices instead.
int drawText(uint8_t* mask, int x, int y, const char* text, uint8_t ink = platform::kOverlayInk,
             uint8_t shade = platform::kOverlayShade);

}  // namespace marshook::view
