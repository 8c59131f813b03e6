#pragma once

// The recorder's outputs, written together frame by frame: a folder of PNG
// files, an animated GIF, raw RGB24 and a video. Each file takes its name
// only once it is whole (see media/output_file.h); a failed run abandons
// them all, an interrupted one finishes them with the frames so far.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "media/gif_writer.h"
#include "media/rgb_writer.h"
#include "media/video_writer.h"
#include "platform/dac.h"

namespace marshook::record {

struct OutputRequest {
  // As given (from the folder the recorder was started in, which it never
  // leaves), or "-" for standard output (all but pngDir); empty: not asked.
  std::string pngDir, gifPath, rgbPath, videoPath;
  int64_t frames = 0;  // the frames a whole run shows: PNG names are as wide as its last (4 digits at least)
  std::optional<media::VideoContainer> videoFormat;  // over the name's extension
  int scale = 4;
  bool aspectCorrect = false;
};

// What is wrong with the request as a command line (to be reported with
// exit status 2), or nothing. Decides the video's container.
std::optional<std::string> checkRequest(OutputRequest& request);

// Before anything is written: an output that is an input (the data
// folder's files, the model) or another output is a command-line error
// (status 2), a relative output when the working folder is gone a failed
// run (1); each after one line on stderr. kExitOk otherwise. `still` is
// --still's --output, or empty.
int checkOutputsBeforeWriting(const OutputRequest& request, const std::string& still, const std::string& dataFolder,
                              const std::string& model);

// "frame_0007.png" as a run of `frames` frames names its frame `index`.
std::string frameName(int64_t index, int64_t frames);

class Outputs {
 public:
  // Opens every output asked for; false with one line in error.
  bool open(const OutputRequest& request, std::string& error);
  // Writes frame `index` to each; false with one line (naming the file and
  // the reason) in error, every output then abandoned.
  bool addFrame(const uint8_t* frame, const platform::Dac& dac, int64_t index, std::string& error);
  // Finishes each (trailers, indexes) and puts the files in place; on a
  // failure the rest are abandoned.
  bool finish(std::string& error);
  void abandon();

  bool writesStandardOutput() const { return standardOutput_; }
  // "PNG files in DIR, GIF FILE, ...", or empty when nothing was asked.
  std::string describe() const;
  // For the summary: "; 298 older frames stay in DIR: frame_0302.png to
  // frame_0599.png" where the PNG folder holds frame_*.png files this run
  // of `written` frames did not write, or "". They are named, not removed:
  // they may be someone's, and nothing the user owns is deleted unasked.
  std::string staleFramesNote(int64_t written) const;

 private:
  OutputRequest request_;
  media::VideoContainer container_ = media::VideoContainer::kMkv;
  std::unique_ptr<char[]> pngPath_;  // the current frame's file, reused
  size_t pngPathSize_ = 0;
  int pngDigits_ = 4;
  std::unique_ptr<media::GifWriter> gif_;
  std::unique_ptr<media::RgbWriter> rgb_;
  std::unique_ptr<media::VideoWriter> video_;
  bool standardOutput_ = false;
};

}  // namespace marshook::record
