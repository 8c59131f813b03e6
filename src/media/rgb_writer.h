#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "display/surface.h"
#include "platform/dac.h"

namespace marshook::media {

// Raw video: every shown frame as 320 x 200 RGB24, rows from the top, one
// frame after the other with nothing between, for a video encoder.
// Every call returns false after one line on stderr naming the output.
class RgbWriter {
 public:
  RgbWriter() = default;
  ~RgbWriter();
  RgbWriter(const RgbWriter&) = delete;
  RgbWriter& operator=(const RgbWriter&) = delete;

  // "-" is standard output.
  bool open(const char* path);
  bool addFrame(const uint8_t* frame, const platform::Dac& dac);
  bool close();

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
  uint8_t rgb_[kFrameBytes * 3] = {};
};

}  // namespace marshook::media
