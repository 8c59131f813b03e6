/*
 * Makes a 4:3 picture of a frame at the size asked for. thumbnailOf chooses the path: from the
 * screen's width up, sharpPicture scales the whole frame; below it, drawnRect finds what is drawn,
 * framingOf puts a margin and the screen's shape around it, toRgb copies that part out in colour,
 * and areaPicture resamples it. No state is kept between calls.
 */
#include "media/thumbnail.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "display/surface.h"
#include "platform/sharp_scaler.h"

namespace marshook::media {
namespace {

// Around the model, of the framed picture's width and height.
constexpr int kMarginPercent = 8;

// Copies without bounds checks, so part must lie within the frame, as framingOf ensures.
void toRgb(const uint8_t* frame, const platform::Dac& dac, const FrameRect& part, std::vector<uint8_t>& rgb) {
  uint8_t colours[768];
  dac.toRgb8(colours);
  rgb.resize(static_cast<size_t>(part.width) * part.height * 3);
  uint8_t* out = rgb.data();
  for (int y = part.y; y < part.y + part.height; ++y) {
    for (int x = part.x; x < part.x + part.width; ++x) {
      const uint8_t* colour = colours + 3 * frame[y * kScreenWidth + x];
      *out++ = colour[0];
      *out++ = colour[1];
      *out++ = colour[2];
    }
  }
}

// Whole-pixel steps and the smooth stretch, the window's own scaler.
Picture sharpPicture(const uint8_t* frame, const platform::Dac& dac, int width, int height) {
  uint8_t colours[768];
  dac.toRgb8(colours);
  std::vector<uint32_t> argb(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) {
    const uint8_t* c = colours + 3 * frame[i];
    argb[i] = 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
  }
  const platform::SharpLayout layout = platform::sharpLayoutFor(width, height);
  std::vector<uint32_t> scaled(static_cast<size_t>(layout.width) * layout.height);
  platform::SharpScaler scaler;
  scaler.setLayout(layout);
  // One flag for each source row, all set because scaled holds nothing yet.
  bool allRows[kScreenHeight];
  std::fill(std::begin(allRows), std::end(allRows), true);
  scaler.scale(argb.data(), allRows, reinterpret_cast<uint8_t*>(scaled.data()), layout.width * 4);
  Picture picture;
  picture.width = width;
  picture.height = height;
  // Zeroed first, so whatever the layout does not cover stays black.
  picture.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < layout.height; ++y) {
    for (int x = 0; x < layout.width; ++x) {
      const uint32_t pixel = scaled[static_cast<size_t>(y) * layout.width + x];
      uint8_t* out = &picture.rgb[(static_cast<size_t>(y + layout.y) * width + x + layout.x) * 3];
      out[0] = static_cast<uint8_t>(pixel >> 16);
      out[1] = static_cast<uint8_t>(pixel >> 8);
      out[2] = static_cast<uint8_t>(pixel);
    }
  }
  return picture;
}

// Every output pixel the mean of the source area it covers.
Picture areaPicture(const std::vector<uint8_t>& rgb, int sourceWidth, int sourceHeight, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  SwsContext* context = sws_getContext(sourceWidth, sourceHeight, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_RGB24,
                                       SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  // Without a context the picture comes back in full size, all black.
  if (context == nullptr) return picture;
  const uint8_t* source[1] = {rgb.data()};
  const int sourceStride[1] = {sourceWidth * 3};
  uint8_t* target[1] = {picture.rgb.data()};
  const int targetStride[1] = {width * 3};
  sws_scale(context, source, sourceStride, 0, sourceHeight, target, targetStride);
  sws_freeContext(context);
  return picture;
}

}  // namespace

FrameRect drawnRect(const uint8_t* frame) {
  // Starting inside out lets the first drawn pixel set all four edges; right stays -1 when nothing
  // is drawn.
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (frame[y * kScreenWidth + x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  // The edges are inclusive, hence the + 1: columns 10 to 19 are 10 wide.
  return {left, top, right - left + 1, bottom - top + 1};
}

// A drawing of 100 x 100 is 500 x 600 units; the margin of 48 makes it 596 x 696, and 4:3 widens
// it to 928, so the result is 186 x 116 frame pixels.
FrameRect framingOf(const FrameRect& drawn, int minWidth) {
  // In screen units: a frame pixel is 5 wide and 6 tall.
  int64_t width = int64_t{drawn.width} * 5, height = int64_t{drawn.height} * 6;
  const int64_t margin = std::max(width, height) * kMarginPercent / 100;
  width += 2 * margin;
  height += 2 * margin;
  // Only a tall shape is widened here, rounding up; a wide one gains its height below, where it
  // follows from the width.
  if (width * 3 < height * 4) width = (height * 4 + 2) / 3;
  // Rounded up to whole pixels. minWidth is the thumbnail's width, so the part is never stretched
  // across.
  int framedWidth = static_cast<int>(std::max<int64_t>((width + 4) / 5, minWidth));
  // Capped before the height is derived: 320 across gives 1604 / 8 = 200, the whole frame.
  framedWidth = std::min(framedWidth, kScreenWidth);
  // 4:3 on the screen: frame pixels across to down as 8 to 5.
  int framedHeight = std::min((framedWidth * 5 + 4) / 8, kScreenHeight);
  // centre2 is twice the centre, which keeps half pixels exact: drawn from 110, 100 wide, it is
  // 320, and a framed width of 186 starts at 67. The clamp shifts the part back inside the frame;
  // size must not exceed limit, as the caps above guarantee.
  const auto place = [](int centre2, int size, int limit) { return std::clamp((centre2 - size) / 2, 0, limit - size); };
  FrameRect framed;
  framed.width = framedWidth;
  framed.height = framedHeight;
  framed.x = place(2 * drawn.x + drawn.width, framedWidth, kScreenWidth);
  framed.y = place(2 * drawn.y + drawn.height, framedHeight, kScreenHeight);
  return framed;
}

Picture thumbnailOf(const uint8_t* frame, const platform::Dac& dac, int size) {
  // Rounded to the nearest row: 128 gives 96, and 150 gives 113.
  const int width = size, height = (size * 3 + 2) / 4;
  if (width >= kScreenWidth) return sharpPicture(frame, dac, width, height);
  const FrameRect drawn = drawnRect(frame);
  // An empty frame has nothing to centre on, so all of it is taken.
  const FrameRect part = drawn.width == 0 ? FrameRect{0, 0, kScreenWidth, kScreenHeight} : framingOf(drawn, width);
  std::vector<uint8_t> rgb;
  toRgb(frame, dac, part, rgb);
  return areaPicture(rgb, part.width, part.height, width, height);
}

}  // namespace marshook::media
