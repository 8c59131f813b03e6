#pragma once

#include <cstdint>
#include <string>

#include "display/surface.h"
#include "media/output_file.h"
#include "platform/dac.h"

namespace marshook::media {

// Raw video: every shown frame as 320 x 200 RGB24, rows from the top, one
// frame after the other with nothing between, for a video encoder.
// Written through OutputFile. Every call returns false on failure, with the
// one-line reason (naming the output) in error().
class RgbWriter {
 public:
  RgbWriter() = default;
  RgbWriter(const RgbWriter&) = delete;
  RgbWriter& operator=(const RgbWriter&) = delete;

  // "-" is standard output.
  bool open(const std::string& path);
  bool addFrame(const uint8_t* frame, const platform::Dac& dac);
  bool close();
  void abandon() { out_.abandon(); }

  const std::string& error() const { return error_; }
  const std::string& name() const { return out_.name(); }

 private:
  bool fail(const char* what);

  OutputFile out_;
  std::string error_;
  uint8_t rgb_[kFrameBytes * 3] = {};
};

}  // namespace marshook::media
