/*
 * Turns a frame of palette indices into enlarged Y, U and V planes. The constructor works out once
 * which screen columns lie under each chroma column. Each convert() call first rebuilds three
 * 256-entry tables from the palette, then fills the luma plane and lets chromaRow() average table
 * entries into the chroma planes. Those tables are members overwritten by every call, so one
 * object can't serve two conversions at once.
 */
#include "media/yuv_planes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "display/surface.h"

namespace marshook::media {
namespace {

// BT.709's weights, in 16-bit fixed point with the studio range's 219 and
// 224 steps of 255 folded in; chroma carries 6 more bits.
constexpr int32_t fixed(double value, int bits) {
  // The cast truncates toward zero, so the half takes the value's sign: -2.7 becomes -3.2, then
  // -3.
  const double scaled = value * static_cast<double>(int64_t{1} << bits);
  return static_cast<int32_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}
constexpr double kRed = 0.2126, kBlue = 0.0722, kGreen = 1 - kRed - kBlue;
constexpr double kLuma = 219.0 / 255, kChroma = 224.0 / 255;
constexpr int32_t kYr = fixed(kLuma * kRed, 16), kYg = fixed(kLuma * kGreen, 16), kYb = fixed(kLuma * kBlue, 16);
constexpr double kCb = kChroma / (2 * (1 - kBlue)), kCr = kChroma / (2 * (1 - kRed));
constexpr int32_t kUr = fixed(-kCb * kRed, 22), kUg = fixed(-kCb * kGreen, 22), kUb = fixed(kCb * (1 - kBlue), 22);
constexpr int32_t kVr = fixed(kCr * (1 - kRed), 22), kVg = fixed(-kCr * kGreen, 22), kVb = fixed(-kCr * kBlue, 22);

}  // namespace

YuvPlanes::YuvPlanes(int scale)
    : scale_(scale), width_(kScreenWidth * scale), height_(kScreenHeight * scale) {
  const int chromaWidth = (width_ + 1) / 2;
  chromaLeft_.resize(static_cast<size_t>(chromaWidth));
  chromaRight_.resize(static_cast<size_t>(chromaWidth));
  for (int cx = 0; cx < chromaWidth; ++cx) {
    // At scale 3, chroma column 1 covers output columns 2 and 3, which are screen columns 0 and 1;
    // at scale 4 both fall in column 0.
    chromaLeft_[static_cast<size_t>(cx)] = 2 * cx / scale_;
    chromaRight_[static_cast<size_t>(cx)] = std::min(2 * cx + 1, width_ - 1) / scale_;
  }
}

void YuvPlanes::chromaRow(const uint8_t* upper, const uint8_t* lower, uint8_t* u, uint8_t* v) const {
  const size_t columns = chromaLeft_.size();
  for (size_t cx = 0; cx < columns; ++cx) {
    const int left = chromaLeft_[cx], right = chromaRight_[cx];
    const uint8_t a = upper[left], b = upper[right], c = lower[left], d = lower[right];
    // Four values with 6 fraction bits add up to a mean with 8, so 128 is one half: neutral grey
    // gives 4 * 8192 = 32768, and the shift returns 128.
    u[cx] = static_cast<uint8_t>((blue_[a] + blue_[b] + blue_[c] + blue_[d] + 128) >> 8);
    v[cx] = static_cast<uint8_t>((red_[a] + red_[b] + red_[c] + red_[d] + 128) >> 8);
  }
}

void YuvPlanes::convert(const uint8_t* frame, const uint8_t (&rgb)[768], uint8_t* y, int yPitch, uint8_t* u,
                        int uPitch, uint8_t* v, int vPitch) {
  for (int c = 0; c < 256; ++c) {
    const int32_t r = rgb[3 * c], g = rgb[3 * c + 1], b = rgb[3 * c + 2];
    // No clamp is needed: black gives 16 and white 16 + 219 = 235.
    luma_[c] = static_cast<uint8_t>((kYr * r + kYg * g + kYb * b + (16 << 16) + (1 << 15)) >> 16);
    // The largest sum is near 240 << 22, about 1.007 billion, so it fits in int32_t; 8 more
    // fraction bits would overflow.
    blue_[c] = (kUr * r + kUg * g + kUb * b + (128 << 22) + (1 << 15)) >> 16;
    red_[c] = (kVr * r + kVg * g + kVb * b + (128 << 22) + (1 << 15)) >> 16;
  }

  for (int sy = 0; sy < kScreenHeight; ++sy) {
    const uint8_t* source = frame + sy * kScreenWidth;
    uint8_t* row = y + static_cast<std::ptrdiff_t>(sy) * scale_ * yPitch;
    for (int x = 0; x < kScreenWidth; ++x) std::memset(row + x * scale_, luma_[source[x]], static_cast<size_t>(scale_));
    // Copies width_ bytes, not yPitch, so any padding after a row stays untouched.
    for (int k = 1; k < scale_; ++k) std::memcpy(row + static_cast<std::ptrdiff_t>(k) * yPitch, row, static_cast<size_t>(width_));
  }

  // A chroma row whose two luma rows lie in the same screen rows as the
  // previous one's is the same row again.
  const int chromaHeight = (height_ + 1) / 2;
  // No screen row is -1, so the first chroma row is computed and the copy never reads above the
  // plane.
  int lastUpper = -1, lastLower = -1;
  for (int cy = 0; cy < chromaHeight; ++cy) {
    const int upper = 2 * cy / scale_, lower = std::min(2 * cy + 1, height_ - 1) / scale_;
    uint8_t* uRow = u + static_cast<std::ptrdiff_t>(cy) * uPitch;
    uint8_t* vRow = v + static_cast<std::ptrdiff_t>(cy) * vPitch;
    if (upper == lastUpper && lower == lastLower) {
      std::memcpy(uRow, uRow - uPitch, chromaLeft_.size());
      std::memcpy(vRow, vRow - vPitch, chromaLeft_.size());
    } else {
      chromaRow(frame + upper * kScreenWidth, frame + lower * kScreenWidth, uRow, vRow);
    }
    lastUpper = upper;
    lastLower = lower;
  }
}

}  // namespace marshook::media
