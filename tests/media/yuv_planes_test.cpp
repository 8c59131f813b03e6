// The video's 4:2:0 planes made straight from the palette, against BT.709's
// studio-range formulas worked in doubles.

#include "media/yuv_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "display/surface.h"

namespace marshook::media {
namespace {

struct Planes {
  int width, height, chromaWidth, chromaHeight;
  std::vector<uint8_t> y, u, v;

  Planes(const std::vector<uint8_t>& frame, const uint8_t (&rgb)[768], int scale) {
    YuvPlanes planes(scale);
    width = planes.width();
    height = planes.height();
    chromaWidth = (width + 1) / 2;
    chromaHeight = (height + 1) / 2;
    y.assign(static_cast<size_t>(width * height), 0);
    u.assign(static_cast<size_t>(chromaWidth * chromaHeight), 0);
    v.assign(u.size(), 0);
    planes.convert(frame.data(), rgb, y.data(), width, u.data(), chromaWidth, v.data(), chromaWidth);
  }
};

struct Reference {
  double y, u, v;
};

Reference bt709(const uint8_t* colour) {
  const double r = colour[0] / 255.0, g = colour[1] / 255.0, b = colour[2] / 255.0;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {16 + 219 * luma, 128 + 224 * (b - luma) / 1.8556, 128 + 224 * (r - luma) / 1.5748};
}

void fillPalette(uint8_t (&rgb)[768]) {
  for (int i = 0; i < 768; ++i) rgb[i] = static_cast<uint8_t>((i * 97 + 13) % 256);
  for (int i = 0; i < 3; ++i) rgb[i] = 0, rgb[765 + i] = 255;  // the extremes
}

std::vector<uint8_t> patternFrame() {
  std::vector<uint8_t> frame(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 31 + i / 320 * 7) % 256);
  return frame;
}

// Every sample within one step of the formulas, luma as the pixel it lies
// in, chroma as the mean of the four luma positions it covers; at odd
// scales those four may lie in different screen pixels.
TEST(YuvPlanes, WithinOneStepOfTheFormulasAtEveryScale) {
  uint8_t rgb[768];
  fillPalette(rgb);
  const std::vector<uint8_t> frame = patternFrame();
  for (int scale : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(scale);
    const Planes planes(frame, rgb, scale);
    auto colourAt = [&](int x, int y) {
      return &rgb[3 * frame[static_cast<size_t>(y / scale * kScreenWidth + x / scale)]];
    };
    int worst = 0;
    for (int y = 0; y < planes.height; ++y) {
      for (int x = 0; x < planes.width; ++x) {
        const double expected = bt709(colourAt(x, y)).y;
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(planes.y[static_cast<size_t>(y * planes.width + x)] - expected) + 0.49)));
      }
    }
    for (int cy = 0; cy < planes.chromaHeight; ++cy) {
      for (int cx = 0; cx < planes.chromaWidth; ++cx) {
        double u = 0, v = 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            const Reference r = bt709(colourAt(std::min(2 * cx + dx, planes.width - 1), std::min(2 * cy + dy, planes.height - 1)));
            u += r.u / 4;
            v += r.v / 4;
          }
        }
        const size_t at = static_cast<size_t>(cy * planes.chromaWidth + cx);
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(planes.u[at] - u) + 0.49)));
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(planes.v[at] - v) + 0.49)));
      }
    }
    EXPECT_LE(worst, 1);
  }
}

// At an even scale a chroma sample never mixes two screen pixels: a
// checkerboard of two colours gives exactly two chroma values.
TEST(YuvPlanes, EvenScalesKeepEachPixelsColourApart) {
  uint8_t rgb[768] = {};
  rgb[3] = 255;      // colour 1: red
  rgb[3 * 2 + 2] = 255;  // colour 2: blue
  std::vector<uint8_t> frame(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + (i / 320 + i % 320) % 2);
  for (int scale : {2, 4, 6}) {
    SCOPED_TRACE(scale);
    const Planes planes(frame, rgb, scale);
    EXPECT_EQ(std::set<uint8_t>(planes.u.begin(), planes.u.end()).size(), 2u);
    EXPECT_EQ(std::set<uint8_t>(planes.v.begin(), planes.v.end()).size(), 2u);
  }
}

// Greys have no colour: chroma exactly 128, luma 16 to 235.
TEST(YuvPlanes, GreysAreNeutralFromBlackToWhite) {
  uint8_t rgb[768];
  for (int c = 0; c < 256; ++c) rgb[3 * c] = rgb[3 * c + 1] = rgb[3 * c + 2] = static_cast<uint8_t>(c);
  std::vector<uint8_t> frame(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) frame[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 256);
  const Planes planes(frame, rgb, 1);
  for (uint8_t value : planes.u) ASSERT_EQ(value, 128);
  for (uint8_t value : planes.v) ASSERT_EQ(value, 128);
  EXPECT_EQ(planes.y[0], 16);
  EXPECT_EQ(planes.y[255], 235);
}

}  // namespace
}  // namespace marshook::media
