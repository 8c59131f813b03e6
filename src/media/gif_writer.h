#pragma once

#include <cstdint>
#include <string>

#include "display/surface.h"
#include "media/output_file.h"
#include "platform/dac.h"

struct GifFileType;
struct ColorMapObject;

namespace marshook::media {

// An animated GIF of shown frames, each with its own 256 colours (a local
// colour table: the palette changes between phases), looping forever.
// Written through OutputFile: a file only takes its name once its trailer
// is out. Every call returns false on failure, with the one-line reason
// (naming the file) in error().
class GifWriter {
 public:
  // 2/100 s: the shortest delay browsers honour; shorter ones are slowed down.
  static constexpr int kFrameDelay = 2;

  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // "-" is standard output.
  bool open(const std::string& path);
  bool addFrame(const uint8_t* frame, const platform::Dac& dac);
  // Writes the trailer and puts the file in place; the write errors show
  // here too.
  bool close();
  // Drops what was written (a file keeps its old contents, or stays absent).
  void abandon();

  const std::string& error() const { return error_; }
  const std::string& name() const { return out_.name(); }

 private:
  bool fail(const char* what, int gifError);
  static int writeBytes(GifFileType* gif, const uint8_t* bytes, int length);

  OutputFile out_;
  std::string error_;
  GifFileType* gif_ = nullptr;
  ColorMapObject* colours_ = nullptr;  // refilled for every frame
  uint8_t pixels_[kFrameBytes] = {};  // giflib may touch the line it is given
};

}  // namespace marshook::media
