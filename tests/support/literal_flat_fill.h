/*
 * Draws one-colour polygons into its own frame and depth buffers. fill() has edge() walk each side
 * and record() store where it crosses a row, then fills between the two stored crossings wherever
 * the depth test passes. The row slots start afresh for each polygon, but frame and depth carry
 * over, so polygons pile up in one picture and a new picture needs a new object.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "display/surface.h"

namespace marshook::testing {

// One polygon corner: screen x, screen y and depth (the view-space y).
struct FlatCorner {
  int32_t x, y, depth;
};

// The fill straight from its algorithm as written, kept apart from the
// renderer: its own row arrays, all 200 rows reset and spanned for every
// polygon, pixel offsets computed rather than looked up, and every 32-bit
// wrap spelled out in 64-bit arithmetic.
class LiteralFlatFill {
 public:
  std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes, 0);
  std::vector<int16_t> depth = std::vector<int16_t>(kFrameBytes, -32000);

  void fill(const std::vector<FlatCorner>& corners, int32_t colour) {
    // Needs at least one corner, as size() - 1 wraps on an empty list.
    const size_t n = corners.size() - 1;
    for (int i = 0; i < 200; ++i) leftX_[i] = rightX_[i] = -32000;
    for (size_t k = 0; k < n; ++k) edge(corners[k], corners[k + 1]);
    edge(corners[n], corners[0]);
    for (int y = -100; y <= 99; ++y) {
      const int i = y + 100;
      if (leftX_[i] == -32000) continue;
      if (rightX_[i] == -32000) rightX_[i] = leftX_[i];
      if (leftX_[i] > rightX_[i]) {
        std::swap(leftX_[i], rightX_[i]);
        std::swap(leftD_[i], rightD_[i]);
      }
      int32_t xL = leftX_[i], xR = rightX_[i];
      // The divisor counts both end columns, so the depth stops short of the right value: 10 to 20
      // over x 0 to 4 steps by 10 / 5 = 2 and gives 10, 12, 14, 16.
      const int32_t s =
          quotient(shl16(wrap(int64_t{rightD_[i]} - leftD_[i])), wrap(int64_t{xR} - xL + 1));
      int32_t z = shl16(leftD_[i]);
      // The step was taken from the unclipped ends, so a left end of -170 must move the depth on
      // by 10 steps.
      if (xL < -160) {
        z = wrap(z + (int64_t{-160} - xL) * s);
        xL = -160;
      }
      if (xR > 159) xR = 158;
      for (int32_t x = xL; x < xR; ++x) {
        const int32_t p = (99 - y) * 320 + 160 + x;
        const int32_t d = shr16(z);
        // Greater is nearer; a tie keeps the earlier polygon.
        if (d > depth[p]) {
          depth[p] = static_cast<int16_t>(d);
          frame[p] = static_cast<uint8_t>(colour & 255);
        }
        z = wrap(int64_t{z} + s);
      }
    }
  }

 private:
  static int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
  static int32_t shl16(int32_t v) { return wrap(int64_t{v} * 65536); }
  // Rounds down like an arithmetic shift: -1 gives -1, where plain division gives 0.
  static int32_t shr16(int32_t v) {
    const int64_t w = v;
    return static_cast<int32_t>(w >= 0 ? w / 65536 : -((-w + 65535) / 65536));
  }
  static int32_t quotient(int32_t n, int32_t d) { return wrap(int64_t{n} / d); }

  void record(int64_t y, int32_t x, int32_t d) {
    const int i = static_cast<int>(y + 100);
    if (leftX_[i] == -32000) {
      leftX_[i] = x;
      leftD_[i] = d;
    } else {
      rightX_[i] = x;
      rightD_[i] = d;
    }
  }

  // Records rows bottom.y to top.y - 1, so a corner shared by two sides is not counted twice. The
  // direction matters because the slope is truncated: from x 10 at y 0 to x 0 at y 3, walking down
  // from the top leaves 9 in row 0, walking up would leave 10.
  void edge(FlatCorner a, FlatCorner b) {
    if (a.y == b.y) return;
    const FlatCorner bottom = a.y < b.y ? a : b;
    const FlatCorner top = a.y < b.y ? b : a;
    const int32_t rows = wrap(int64_t{top.y} - bottom.y);
    const int32_t sx = quotient(shl16(wrap(int64_t{top.x} - bottom.x)), rows);
    const int32_t sd = quotient(shl16(wrap(int64_t{top.depth} - bottom.depth)), rows);
    if (top.y <= 99) {
      int32_t x = wrap(int64_t{shl16(top.x)} - sx);
      int32_t d = wrap(int64_t{shl16(top.depth)} - sd);
      for (int64_t y = int64_t{top.y} - 1; y >= std::max<int64_t>(bottom.y, -100); --y) {
        record(y, shr16(x), shr16(d));
        x = wrap(int64_t{x} - sx);
        d = wrap(int64_t{d} - sd);
      }
    } else {
      const int64_t first = std::max<int64_t>(bottom.y, -100);
      int32_t x = wrap(shl16(bottom.x) + (first - bottom.y) * sx);
      int32_t d = wrap(shl16(bottom.depth) + (first - bottom.y) * sd);
      for (int64_t y = first; y <= 99; ++y) {
        record(y, shr16(x), shr16(d));
        x = wrap(int64_t{x} + sx);
        d = wrap(int64_t{d} + sd);
      }
    }
  }

  int32_t leftX_[200], rightX_[200], leftD_[200], rightD_[200];
};

}  // namespace marshook::testing
