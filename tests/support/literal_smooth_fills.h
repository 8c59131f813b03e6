/*
 * Draws a single triangle into a caller's frame copy, in two ways that share one plan: walk the
 * three sides to get a left and a right crossing per row, then step across each row with a depth
 * test. The Gouraud fill lights the corners first and interpolates the shade; the normal fill
 * interpolates the normals and picks one colour for every two pixels. Nothing but the frame
 * outlives a call, so triangles drawn one after another hide each other by depth.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "math/vec3.h"
#include "raster/edge_buffers.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"
#include "support/smooth_triangle.h"

// The two smooth fills exactly as their algorithms read, for comparing whole
// frames: every row and every off-screen pixel walked by repeated addition,
// with only the column test added. Slow and plain on purpose.
namespace marshook::testing {

// The fill as written, rows -100 to 98 reset and walked in full, pixel by
// pixel, with only the column test added: pixels outside -160 to 159 are
// not written.
inline void literalGouraudFill(const SmoothTriangle& t, const Vec3& light, FrameCopy& frame) {
  int32_t leftX[200], rightX[200], leftD[200], rightD[200], leftS[200], rightS[200];
  for (int32_t y = -100; y <= 98; ++y) leftX[y + 100] = rightX[y + 100] = EDGE_EMPTY;
  int32_t shade[3];
  // The light is used only here; from now on the shade is one more number interpolated beside x
  // and depth.
  for (int k = 0; k < 3; ++k) shade[k] = cornerIntensity(t.corner(k).normal, light);
  for (int k = 0; k < 3; ++k) {
    SmoothCorner a = t.corner(k), b = t.corner((k + 1) % 3);
    int32_t sa = shade[k], sb = shade[(k + 1) % 3];
    if (a.y == b.y) continue;
    if (a.y > b.y) {
      std::swap(a, b);
      // The shades must swap along with their corners, or the slope would run from the wrong end.
      std::swap(sa, sb);
    }
    const int32_t h = b.y - a.y;
    // 16.16 fixed point in 32 bits, so differences between corners must fit in 16 signed bits. h
    // is above zero here, as level sides were skipped and the lower corner comes first.
    const int32_t sx = ((b.x - a.x) << 16) / h, sd = ((b.depth - a.depth) << 16) / h,
                  ss = ((sb - sa) << 16) / h;
    int32_t x = a.x << 16, d = a.depth << 16, s = sa << 16;
    // Stops before b.y, so the side above takes that row and a middle corner gives one crossing,
    // not two.
    for (int32_t y = a.y; y < b.y; ++y) {
      if (y >= -100 && y <= 98) {
        const int i = y + 100;
        int32_t* slot[3] = {&leftX[i], &leftD[i], &leftS[i]};
        // The first side to reach a row fills the left slots and the next one the right, whichever
        // lies further left; the swap before drawing puts them in order.
        if (leftX[i] != EDGE_EMPTY) slot[0] = &rightX[i], slot[1] = &rightD[i], slot[2] = &rightS[i];
        *slot[0] = x >> 16;
        *slot[1] = d >> 16;
        *slot[2] = s >> 16;
      }
      x += sx, d += sd, s += ss;
    }
  }
  for (int32_t y = -100; y <= 98; ++y) {
    const int i = y + 100;
    if (leftX[i] == EDGE_EMPTY) continue;
    // A single crossing becomes a span of no width, which draws nothing.
    if (rightX[i] == EDGE_EMPTY) rightX[i] = leftX[i];
    if (leftX[i] > rightX[i]) {
      std::swap(leftX[i], rightX[i]);
      std::swap(leftD[i], rightD[i]);
      std::swap(leftS[i], rightS[i]);
    }
    const int32_t w = rightX[i] - leftX[i] + 1;
    const int32_t dz = ((rightD[i] - leftD[i]) << 16) / w, ds = ((rightS[i] - leftS[i]) << 16) / w;
    // Starts one step in, unlike the normal fill: depths 10 to 20 over x 0 to 4 step by 2 and give
    // 12, 14, 16, 18.
    int32_t z = (leftD[i] << 16) + dz, s = (leftS[i] << 16) + ds;
    for (int32_t x = leftX[i]; x < rightX[i]; ++x) {
      if (onScreenColumn(x)) {
        const int32_t p = frameOffset(x, y);
        if ((z >> 16) > frame.depth[p]) {
          frame.depth[p] = static_cast<int16_t>(z >> 16);
          frame.colour[p] = static_cast<uint8_t>(s >> 16);
        }
      }
      // Outside the column test, so that a span starting left of the screen arrives at column -160
      // with the right depth and shade.
      z += dz, s += ds;
    }
  }
}

// The fill as written, rows -100 to 98 reset and walked in full, pair by
// pair, with only the column test added: a pixel outside -160 to 159 is not
// written and counts as hidden.
inline void literalNormalFill(const SmoothTriangle& t, FrameCopy& frame) {
  int32_t leftX[200], rightX[200], leftD[200], rightD[200];
  Vec3 leftN[200], rightN[200];
  for (int32_t y = -100; y <= 98; ++y) leftX[y + 100] = rightX[y + 100] = EDGE_EMPTY;
  for (int k = 0; k < 3; ++k) {
    SmoothCorner a = t.corner(k), b = t.corner((k + 1) % 3);
    if (a.y == b.y) continue;
    if (a.y > b.y) std::swap(a, b);
    const int32_t h = b.y - a.y;
    const int32_t sx = ((b.x - a.x) << 16) / h, sd = ((b.depth - a.depth) << 16) / h;
    const Vec3 sn = {((b.normal.x - a.normal.x) << 16) / h, ((b.normal.y - a.normal.y) << 16) / h,
                     ((b.normal.z - a.normal.z) << 16) / h};
    int32_t x = a.x << 16, d = a.depth << 16;
    Vec3 n = {a.normal.x << 16, a.normal.y << 16, a.normal.z << 16};
    for (int32_t y = a.y; y < b.y; ++y) {
      if (y >= -100 && y <= 98) {
        const int i = y + 100;
        const Vec3 value = {n.x >> 16, n.y >> 16, n.z >> 16};
        if (leftX[i] == EDGE_EMPTY) {
          leftX[i] = x >> 16;
          leftD[i] = d >> 16;
          leftN[i] = value;
        } else {
          rightX[i] = x >> 16;
          rightD[i] = d >> 16;
          rightN[i] = value;
        }
      }
      x += sx;
      d += sd;
      // All three components step together, and their length is not restored along the way.
      n = n + sn;
    }
  }
  for (int32_t y = -100; y <= 98; ++y) {
    const int i = y + 100;
    if (leftX[i] == EDGE_EMPTY) continue;
    if (rightX[i] == EDGE_EMPTY) rightX[i] = leftX[i];
    if (leftX[i] > rightX[i]) {
      std::swap(leftX[i], rightX[i]);
      std::swap(leftD[i], rightD[i]);
      std::swap(leftN[i], rightN[i]);
    }
    const int32_t w = rightX[i] - leftX[i] + 1;
    // Shifted by 17, not 16, because each step covers two pixels: depths 10 to 20 over x 0 to 4
    // give 10 for the first pair and 14 for the second.
    const int32_t dz = ((rightD[i] - leftD[i]) << 17) / w;
    const Vec3 dn = {((rightN[i].x - leftN[i].x) << 17) / w, ((rightN[i].y - leftN[i].y) << 17) / w,
                     ((rightN[i].z - leftN[i].z) << 17) / w};
    int32_t z = leftD[i] << 16;
    Vec3 n = {leftN[i].x << 16, leftN[i].y << 16, leftN[i].z << 16};
    // With an odd distance between the ends, the last pair also covers the right end: 0 to 3 draws
    // columns 0 to 3, while 0 to 4 draws the same four and leaves out 4.
    for (int32_t x = leftX[i]; x < rightX[i]; x += 2) {
      const int32_t d = z >> 16;
      // May be computed for a column off the screen, but p is used only when first holds and p + 1
      // only when second does.
      const int32_t p = frameOffset(x, y);
      const bool first = onScreenColumn(x), second = onScreenColumn(x + 1);
      const int32_t k = pairColour(n.x >> 16, n.y >> 16, n.z >> 16);
      // The two pixels share depth and colour but are tested separately, so either can be drawn
      // alone. At x = -161 the first counts as hidden and column -160 can still be written.
      if (first && d > frame.depth[p]) {
        frame.depth[p] = static_cast<int16_t>(d);
        frame.colour[p] = static_cast<uint8_t>(k);
        if (second && d > frame.depth[p + 1]) {
          frame.depth[p + 1] = static_cast<int16_t>(d);
          frame.colour[p + 1] = static_cast<uint8_t>(k);
        }
      } else if (second && d > frame.depth[p + 1]) {
        frame.depth[p + 1] = static_cast<int16_t>(d);
        frame.colour[p + 1] = static_cast<uint8_t>(k);
      }
      z += dz;
      n = n + dn;
    }
  }
}

}  // namespace marshook::testing
