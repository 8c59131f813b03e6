#pragma once

// The overlay's lettering: a 5 x 7 bitmap font of our own, the printable
// ASCII characters a file name or a key list needs, drawn into an overlay
// mask of frame pixels (platform/input.h) that the back end lays over the
// picture: the viewer's figures, the window's key sheet and notices.

#include <cstdint>

#include "platform/input.h"

namespace marshook::platform {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// A character cell: one column and one row of space around the glyph.
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kCellHeight = kGlyphHeight + 2;

// Rows of the glyph of c from the top, bit 4 the leftmost column. A
// character the font lacks comes out as a filled box, so that it shows
// rather than vanishes.
const uint8_t* glyphRows(char c);

// A byte that continues a UTF-8 character: no cell of its own.
bool isContinuationByte(char c);
// The cells a line of text takes: one a character, however many bytes.
int textCells(const char* text);

// Writes one line of text into the mask (kScreenWidth x kScreenHeight
// values) with its top-left cell corner at (x, y): ink for the letters,
// shade for the rest of each cell, so the text stands out from any picture.
// Whatever falls outside the mask is left out. Returns the x after the line.
// Other values for ink and shade write the text into a frame of colour
// indices instead.
int drawText(uint8_t* mask, int x, int y, const char* text, uint8_t ink = platform::kOverlayInk,
             uint8_t shade = platform::kOverlayShade);

}  // namespace marshook::platform
