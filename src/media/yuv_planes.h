#pragma once

#include <cstdint>
#include <vector>

namespace marshook::media {

// The screen in studio-range BT.709 4:2:0 at a whole-number scale, straight
// from the 256 colours: each colour is converted once a frame, each screen
// pixel becomes scale x scale luma samples, and each chroma sample is the
// mean of the four pixels it covers. For an even scale no chroma sample
// crosses a screen pixel's edge, so the colours stay as sharp as the luma.
class YuvPlanes {
 public:
  // For a 320 x 200 frame scaled by `scale` (1 to 16).
  explicit YuvPlanes(int scale);

  int width() const { return width_; }
  int height() const { return height_; }

  // `rgb` is 256 colours of three 8-bit components. The planes are written
  // whole; pitches are in bytes.
  void convert(const uint8_t* frame, const uint8_t (&rgb)[768], uint8_t* y, int yPitch, uint8_t* u, int uPitch,
               uint8_t* v, int vPitch);

 private:
  void chromaRow(const uint8_t* upper, const uint8_t* lower, uint8_t* u, uint8_t* v) const;

  int scale_, width_, height_;
  // The two screen columns under each chroma column (the same one where the
  // sample lies inside a pixel).
  std::vector<int> chromaLeft_, chromaRight_;
  uint8_t luma_[256];
  int32_t blue_[256], red_[256];  // Cb and Cr, 6 bits below the point, so that a mean of four rounds once
};

}  // namespace marshook::media
