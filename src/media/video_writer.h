#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dac.h"

namespace marshook::media {

// The containers a video is written in, each with the codec that suits it:
// MP4 with H.264 and WebM with VP9 for players and browsers (4:2:0), and
// Matroska with lossless FFV1 in bgr0, which decodes to the shown colours
// exactly.
enum class VideoContainer { kMp4, kWebm, kMkv };

// From a name's extension (.mp4, .webm, .mkv, any case) or a format word
// ("mp4", "webm", "mkv"); nothing for any other.
std::optional<VideoContainer> containerForName(std::string_view path);
std::optional<VideoContainer> containerForFormat(std::string_view format);
const char* containerWord(VideoContainer container);
// Whether the container can be written to a pipe, front to back with no
// going back (Matroska and WebM; MP4 puts its index where it must seek).
bool containerStreams(VideoContainer container);

struct VideoSettings {
  static constexpr int kMaxScale = 16;

  VideoContainer container = VideoContainer::kMkv;
  // Each source pixel becomes scale x scale pixels; the stream says that
  // they are 5:6 (tall), so that players show the 320 x 200 screen at 4:3.
  int scale = 4;
  // Instead: 4:3 in square pixels, scaled as the window scales (whole-number
  // steps, then a smooth stretch of the seams only).
  bool aspectCorrect = false;
};

// A video of shown frames at exactly 70 frames a second (time base 1/70),
// through FFmpeg's libraries, written through OutputFile: a file takes its
// name only once its index is written. Every call returns false on failure,
// with the one-line reason (naming the file) in error().
class VideoWriter {
 public:
  static constexpr int kFramesPerSecond = 70;

  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // "-" is standard output (a streaming container only).
  bool open(const std::string& path, const VideoSettings& settings);
  bool addFrame(const uint8_t* frame, const platform::Dac& dac);
  // Drains the encoder, writes the index and puts the file in place.
  bool close();
  void abandon();

  int width() const;
  int height() const;
  const std::string& error() const;
  const std::string& name() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace marshook::media
