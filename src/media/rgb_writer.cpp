/*
 * Widens each indexed frame to RGB24 through the palette passed with it, so colours may change
 * from frame to frame, and appends it to an OutputFile; open comes first, and close must follow
 * the last frame to commit the output.
 */
#include "media/rgb_writer.h"

#include <cstring>

namespace marshook::media {

bool RgbWriter::fail(const char* what) {
  error_ = out_.name() + ": cannot " + what + ": " + out_.reason();
  return false;
}

bool RgbWriter::open(const std::string& path) {
  error_.clear();
  if (!out_.open(path)) return fail("create raw video file");
  return true;
}

bool RgbWriter::addFrame(const uint8_t* frame, const platform::Dac& dac) {
  uint8_t palette[768];
  dac.toRgb8(palette);
  uint8_t* out = rgb_;
  for (int i = 0; i < kFrameBytes; ++i, out += 3) std::memcpy(out, palette + 3 * frame[i], 3);
  if (!out_.write(rgb_, sizeof rgb_)) return fail("write raw video");
  return true;
}

bool RgbWriter::close() {
  if (!out_.commit()) return fail("write raw video");
  return true;
}

}  // namespace marshook::media
