#pragma once

#include <cstdint>
#include <string>

#include "display/surface.h"
#include "platform/dac.h"

struct GifFileType;
struct ColorMapObject;

namespace marshook::media {

// An animated GIF of shown frames, each with its own 256 colours (a local
// colour table: the palette changes between phases), looping forever.
// Every call returns false after one line on stderr naming the file.
class GifWriter {
 public:
  // 2/100 s: the shortest delay browsers honour; shorter ones are slowed down.
  static constexpr int kFrameDelay = 2;

  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  bool open(const char* path);
  bool addFrame(const uint8_t* frame, const platform::Dac& dac);
  // Writes the trailer and closes the file; the write errors show here too.
  bool close();

 private:
  bool fail(const char* what, int gifError);

  std::string path_;
  GifFileType* gif_ = nullptr;
  ColorMapObject* colours_ = nullptr;  // refilled for every frame
  uint8_t pixels_[kFrameBytes] = {};  // giflib may touch the line it is given
};

}  // namespace marshook::media
