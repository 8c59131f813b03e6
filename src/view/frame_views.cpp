/*
 * Draws teaching views from what a pass left behind: pixel owners, write counts and faces with
 * their projected corners. Outlines, facet borders and palette marks go into the overlay mask,
 * while the overdraw picture, its legend and the palette strip are written as colour indices into
 * the frame itself. The frame's used entries have to be gathered before the strip is drawn, since
 * the strip holds all 256 indices and would make each one count as used.
 */
#include "view/frame_views.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "display/surface.h"
#include "platform/overlay_font.h"

namespace marshook::view {

using platform::drawText;
using platform::kCellHeight;
using platform::kCellWidth;
namespace {

void put(uint8_t* mask, int32_t x, int32_t y, uint8_t value) {
  // Screen y grows upwards but mask rows grow downwards, so kScreenTop lands on row 0.
  if (x < kScreenLeft || x > kScreenRight || y < kScreenBottom || y > kScreenTop) return;
  mask[(kScreenTop - y) * kScreenWidth + (x - kScreenLeft)] = value;
}

// a + round(t * d / n) for n > 0: the minor coordinate of a line at step t
// along its major axis. Corners span up to 2^32, so the product needs more
// than 64 bits.
int64_t along(int64_t a, int64_t t, int64_t d, int64_t n) {
  // Adding n to 2td and dividing by 2n adds the half that rounds. Division truncates toward zero,
  // so a negative q needs its own floor: t = 1, d = -3, n = 2 gives q = -4, den = 4 and -1, which
  // is -1.5 rounded up.
  const __int128 q = 2 * static_cast<__int128>(t) * d + n;
  const __int128 den = 2 * static_cast<__int128>(n);
  // Rounded half up, for either sign.
  return a + static_cast<int64_t>(q >= 0 ? q / den : -((-q + den - 1) / den));
}

struct Rgb {
  uint8_t r, g, b;
};

// Cold to hot, so that the eye reads more writes as more.
constexpr Rgb kOverdrawColours[kOverdrawTop + 1] = {
    {0, 0, 0},     {40, 70, 210},  {40, 170, 70},  {230, 210, 40},
    {245, 130, 30}, {220, 40, 40}, {220, 60, 200}, {255, 255, 255},
};

}  // namespace

void drawScreenLine(uint8_t* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value) {
  // Widened before subtracting, because the difference of two 32-bit corners can overflow 32 bits.
  const int64_t dx = int64_t{x1} - x0, dy = int64_t{y1} - y0;
  if (std::llabs(dx) >= std::llabs(dy)) {
    // Here |dy| <= |dx|, so dx == 0 means both ends coincide; returning also keeps n above zero
    // for the division in along.
    if (dx == 0) {
      put(mask, x0, y0, value);
      return;
    }
    // Walked left to right, only the columns on the screen.
    const int64_t sx = dx > 0 ? x0 : x1, sy = dx > 0 ? y0 : y1, n = std::llabs(dx), d = dx > 0 ? dy : -dy;
    // Clipping moves only the range of steps. Each y is still computed from the true start sx, so
    // a cut line keeps its slope.
    const int64_t first = std::max<int64_t>(sx, kScreenLeft), last = std::min<int64_t>(sx + n, kScreenRight);
    for (int64_t x = first; x <= last; ++x) {
      const int64_t y = along(sy, x - sx, d, n);
      if (y >= kScreenBottom && y <= kScreenTop) put(mask, static_cast<int32_t>(x), static_cast<int32_t>(y), value);
    }
  } else {
    // The steep case steps by rows, leaving no gaps. Starting from the lower end makes an edge
    // give the same pixels whichever way its corners are ordered.
    const int64_t sy = dy > 0 ? y0 : y1, sx = dy > 0 ? x0 : x1, n = std::llabs(dy), d = dy > 0 ? dx : -dx;
    const int64_t first = std::max<int64_t>(sy, kScreenBottom), last = std::min<int64_t>(sy + n, kScreenTop);
    for (int64_t y = first; y <= last; ++y) {
      const int64_t x = along(sx, y - sy, d, n);
      if (x >= kScreenLeft && x <= kScreenRight) put(mask, static_cast<int32_t>(x), static_cast<int32_t>(y), value);
    }
  }
}

void markFacetEdges(uint8_t* mask, const PixelOwner* owners, uint8_t value) {
  const auto border = [&](int a, int b) {
    if (owners[a] == owners[b]) return;
    // Owner 0 means no triangle. Owners 5, 5, 7, 0 along a row mark the second and third pixels,
    // so a border is one pixel thick.
    mask[owners[a] != 0 ? a : b] = value;
  };
  for (int row = 0; row < kScreenHeight; ++row) {
    for (int column = 0; column < kScreenWidth; ++column) {
      const int i = row * kScreenWidth + column;
      // Without this test the last column would be compared with the first pixel of the next row.
      if (column + 1 < kScreenWidth) border(i, i + 1);
      if (row + 1 < kScreenHeight) border(i, i + kScreenWidth);
    }
  }
}

void outlineFace(uint8_t* mask, const Face& face, uint8_t value) {
  for (int k = 0; k < 3; ++k) {
    // Screen y is the z field.
    const Vec3& a = *face.screenCorners[k];
    const Vec3& b = *face.screenCorners[(k + 1) % 3];
    drawScreenLine(mask, a.x, a.z, b.x, b.z, value);
  }
}

void outlineFaces(uint8_t* mask, const Camera& camera, const Model& model, bool flat, FaceFate fate,
                  uint8_t value) {
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const ModelObject& object = model.objects[o];
    for (int32_t f = 0; f < object.faceCount; ++f) {
      const Face& face = object.faces[f];
      // Needs the camera and corners as the pass left them, so call it after the pass.
      if (faceFate(camera, face, flat) == fate) outlineFace(mask, face, value);
    }
  }
}

void overdrawPalette(uint8_t table[kPaletteBytes]) {
  for (int i = 0; i < 256; ++i) {
    // Entry 254, the legend's shade, takes the dark grey fallback.
    const Rgb c = i <= kOverdrawTop ? kOverdrawColours[i] : i == kOverdrawInk ? Rgb{255, 255, 255} : Rgb{24, 24, 24};
    table[3 * i] = c.r;
    table[3 * i + 1] = c.g;
    table[3 * i + 2] = c.b;
  }
}

int64_t overdrawPicture(const WriteCounts* writes, uint8_t* frame) {
  int64_t written = 0;
  for (int i = 0; i < kFrameBytes; ++i) {
    written += writes[i] != 0;
    // Clamped before narrowing: a count of 12 becomes index 7.
    frame[i] = static_cast<uint8_t>(std::min<int>(writes[i], kOverdrawTop));
  }
  return written;
}

void overdrawLegend(uint8_t* frame, int top) {
  // "WRITES" then a swatch and its count for each colour.
  constexpr int kSwatch = 6;
  // Six letters, then a swatch and a two-character label per colour, and one spare cell.
  constexpr int kWidth = 6 * kCellWidth + kOverdrawTop * (kSwatch + 2 * kCellWidth) + kCellWidth;
  int x = kScreenWidth - 2 - kWidth;
  const int y = top;
  x = drawText(frame, x, y, "WRITES", kOverdrawInk, kOverdrawShade);
  for (int n = 1; n <= kOverdrawTop; ++n) {
    for (int row = 0; row < kCellHeight; ++row) {
      for (int column = 0; column < kSwatch; ++column) {
        // Swatch pixels are written without a bounds check, so `top` must leave kCellHeight rows
        // below it.
        frame[(y + row) * kScreenWidth + x + column] =
            row == 0 || row == kCellHeight - 1 ? kOverdrawShade : static_cast<uint8_t>(n);
      }
    }
    x += kSwatch;
    char label[4];
    // Both formats give two characters, as kWidth assumes.
    std::snprintf(label, sizeof label, n == kOverdrawTop ? "%d+" : "%d ", n);
    x = drawText(frame, x, y, label, kOverdrawInk, kOverdrawShade);
  }
}

void usedEntries(const uint8_t* frame, bool used[256]) {
  std::fill(used, used + 256, false);
  for (int i = 0; i < kFrameBytes; ++i) used[frame[i]] = true;
}

void drawPaletteStrip(uint8_t* frame) {
  for (int row = kStripTop; row < kStripTop + kStripHeight; ++row) {
    for (int c = 0; c < 256; ++c) frame[row * kScreenWidth + kStripLeft + c] = static_cast<uint8_t>(c);
  }
}

void markPaletteEntries(uint8_t* mask, const bool used[256]) {
  // A shaded band from two rows above the strip to one below, the marks in
  // ink on the two rows just above it.
  for (int row = kStripTop - 4; row < kStripTop + kStripHeight + 1; ++row) {
    for (int column = kStripLeft - 1; column <= kStripLeft + 256; ++column) {
      const bool inStrip = row >= kStripTop && row < kStripTop + kStripHeight && column >= kStripLeft &&
                           column < kStripLeft + 256;
      // Mask values over the strip stay as they were, so the strip's colours are not shaded over.
      if (inStrip) continue;
      const int entry = column - kStripLeft;
      // The range test on entry must precede used[entry], since entry runs from -1 to 256.
      const bool mark = row >= kStripTop - 3 && row < kStripTop - 1 && entry >= 0 && entry < 256 && used[entry];
      mask[row * kScreenWidth + column] = mark ? platform::kOverlayInk : platform::kOverlayShade;
    }
  }
}

}  // namespace marshook::view
