/*
 * Checks what a recording is asked to write, then drives the PNG, GIF, RGB24 and video writers as
 * one group. checkRequest settles the video's container and checkOutputsBeforeWriting refuses
 * clashing paths; after them Outputs::open makes the writers, addFrame hands each frame to them in
 * turn, and finish closes them. An unset pointer marks an output that was not asked for, so every
 * step skips it. When a writer fails, its error text is copied out first and then the whole group
 * is abandoned. describe and staleFramesNote read the request that open stored, so they come after
 * it.
 */
#include "outputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "cli/data_folder.h"
#include "cli/exit_status.h"
#include "media/output_check.h"
#include "media/png_writer.h"
#include "platform/regular_file.h"

namespace marshook::record {

// Returns the first problem found. The request itself changes only at the end, when a video was
// asked for and its container is acceptable.
std::optional<std::string> checkRequest(OutputRequest& request) {
  if (request.pngDir == "-") {
    return std::string("--png needs a folder: PNG frames cannot go to standard output");
  }
  const char* onStandardOutput = nullptr;
  // Remembers the first option that took standard output, so that a second can be named beside it:
  // --gif - with --video - gives "--gif and --video cannot both write to standard output". An
  // empty path is not "-" and passes.
  for (const auto& [option, path] : {std::pair{"--gif", &request.gifPath}, std::pair{"--rgb", &request.rgbPath},
                                     std::pair{"--video", &request.videoPath}}) {
    if (*path != "-") continue;
    if (onStandardOutput != nullptr) {
      return std::string(onStandardOutput) + " and " + option + " cannot both write to standard output";
    }
    onStandardOutput = option;
  }
  if (request.scale < 1 || request.scale > media::VideoSettings::kMaxScale) {
    return "--scale expects a whole number from 1 to " + std::to_string(media::VideoSettings::kMaxScale);
  }
  if (request.videoPath.empty()) return std::nullopt;
  // An explicit --video-format wins; the name's extension is looked at only without one.
  std::optional<media::VideoContainer> container = request.videoFormat;
  if (!container) container = media::containerForName(request.videoPath);
  if (!container) {
    if (request.videoPath == "-") {
      return std::string("--video - needs --video-format webm or mkv to say what to stream");
    }
    return "--video: cannot tell the container from '" + request.videoPath +
           "': end the name in .mp4, .webm or .mkv, or give --video-format";
  }
  if (request.videoPath == "-" && !media::containerStreams(*container)) {
    return std::string("--video -: an MP4 cannot be streamed to standard output (use webm or mkv)");
  }
  // Refused here, before a FIFO's open would wait for a reader.
  struct stat named {};
  // stat follows links, so a link to a FIFO is caught as well. A name that does not exist yet
  // makes stat fail and passes.
  if (request.videoPath != "-" && !media::containerStreams(*container) && stat(request.videoPath.c_str(), &named) == 0 &&
      (S_ISFIFO(named.st_mode) || S_ISCHR(named.st_mode) || S_ISSOCK(named.st_mode))) {
    return "--video " + request.videoPath + ": an MP4 cannot be streamed to a FIFO or a device (use webm or mkv)";
  }
  // Stored for Outputs::open, which does not look at the name again.
  request.videoFormat = container;
  return std::nullopt;
}

int checkOutputsBeforeWriting(const OutputRequest& request, const std::string& still, const std::string& dataFolder,
                              const std::string& model) {
  const std::pair<const char*, const std::string*> files[] = {
      {"--gif", &request.gifPath}, {"--rgb", &request.rgbPath}, {"--video", &request.videoPath}, {"--output", &still}};
  for (const auto& [option, path] : files) {
    // The order matters: front() needs a path that is not empty, and the working folder is asked
    // about only for a relative one.
    if (path->empty() || *path == "-" || path->front() == '/' || !media::workingFolderGone()) continue;
    std::fprintf(stderr, "marshook-record: %s %s: the folder the recorder was started in is gone: a relative "
                 "output has nowhere to go\n", option, path->c_str());
    return cli::kExitRunFailed;
  }
  if (!request.pngDir.empty() && request.pngDir.front() != '/' && media::workingFolderGone()) {
    std::fprintf(stderr, "marshook-record: --png %s: the folder the recorder was started in is gone: a relative "
                 "output has nowhere to go\n", request.pngDir.c_str());
    return cli::kExitRunFailed;
  }
  media::OutputCheck check;
  std::string shownData = dataFolder;
  // shownData only labels the input in a message: "data" becomes "data/" before the file's name is
  // added. The check itself gets the bare name and the opened data folder.
  if (!shownData.empty() && shownData.back() != '/') shownData += '/';
  for (const std::string& name : cli::demoDataFiles()) {
    check.addInput(shownData + name, name, platform::dataFolder());
  }
  if (!model.empty()) check.addInput("--model " + model, model, platform::dataFolder());
  if (!request.pngDir.empty()) check.addFrameFolder("--png " + request.pngDir, request.pngDir);
  for (const auto& [option, path] : files) {
    if (!path->empty()) check.addOutput(std::string(option) + " " + *path, *path);
  }
  if (const auto clash = check.clash()) {
    std::fprintf(stderr, "marshook-record: %s: nothing written (see marshook-record --help)\n", clash->c_str());
    return cli::kExitUsage;
  }
  return cli::kExitOk;
}

// The width is that of the last index, frames - 1, and at least 4: 10000 frames end at 9999 and
// keep 4 digits, 10001 frames end at 10000 and take 5. A count of zero or less is treated as a
// last index of 0.
std::string frameName(int64_t index, int64_t frames) {
  int digits = 1;
  for (int64_t last = frames > 0 ? frames - 1 : 0; last >= 10; last /= 10) ++digits;
  char name[64];
  std::snprintf(name, sizeof name, "frame_%0*lld.png", digits < 4 ? 4 : digits, static_cast<long long>(index));
  return name;
}

bool Outputs::open(const OutputRequest& request, std::string& error) {
  request_ = request;
  standardOutput_ = request.gifPath == "-" || request.rgbPath == "-" || request.videoPath == "-";
  if (!request.pngDir.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(request.pngDir, failure);
    // create_directories also returns false for a folder that is already there, so the error code
    // is tested and not its result.
    if (failure || !std::filesystem::is_directory(request.pngDir)) {
      error = request.pngDir + ": cannot make the PNG folder: " + (failure ? failure.message() : "not a folder");
      // No abandon() here: the folder comes first, and no writer exists yet. A folder made here
      // stays even if a writer below fails to open.
      return false;
    }
    // The 64 extra bytes cover the slash, "frame_", up to 19 digits, ".png" and the final null, 31
    // in all.
    pngPathSize_ = request.pngDir.size() + 64;
    pngPath_ = std::make_unique<char[]>(pngPathSize_);
    // Taken from a real name, so both ways of naming agree: "frame_0000.png" has 14 characters,
    // less the 10 fixed ones, which leaves 4 digits.
    pngDigits_ = static_cast<int>(frameName(0, request.frames).size() - std::string("frame_.png").size());
  }
  if (!request.gifPath.empty()) {
    gif_ = std::make_unique<media::GifWriter>();
    if (!gif_->open(request.gifPath)) {
      error = gif_->error();
      abandon();
      return false;
    }
  }
  if (!request.rgbPath.empty()) {
    rgb_ = std::make_unique<media::RgbWriter>();
    if (!rgb_->open(request.rgbPath)) {
      error = rgb_->error();
      abandon();
      return false;
    }
  }
  if (!request.videoPath.empty()) {
    // checkRequest has filled in the format for any video it accepted; the fallback matters only
    // to a caller that skipped it.
    container_ = request.videoFormat.value_or(media::VideoContainer::kMkv);
    video_ = std::make_unique<media::VideoWriter>();
    if (!video_->open(request.videoPath, {container_, request.scale, request.aspectCorrect})) {
      error = video_->error();
      abandon();
      return false;
    }
  }
  return true;
}

// The first failure stops the chain: the outputs after it do not get this frame, and error keeps
// the first reason.
bool Outputs::addFrame(const uint8_t* frame, const platform::Dac& dac, int64_t index, std::string& error) {
  bool ok = true;
  if (pngPath_) {
    // "f/" as given names f/frame_0000.png, not f//frame_0000.png.
    const bool slash = request_.pngDir.back() == '/';
    // Must spell names exactly as frameName does, since staleFramesNote tells this run's files by
    // comparing with it.
    std::snprintf(pngPath_.get(), pngPathSize_, "%s%sframe_%0*lld.png", request_.pngDir.c_str(), slash ? "" : "/",
                  pngDigits_, static_cast<long long>(index));
    ok = media::writeIndexedPng(pngPath_.get(), frame, dac, error);
  }
  if (ok && gif_ && !gif_->addFrame(frame, dac)) {
    ok = false;
    error = gif_->error();
  }
  if (ok && rgb_ && !rgb_->addFrame(frame, dac)) {
    ok = false;
    error = rgb_->error();
  }
  if (ok && video_ && !video_->addFrame(frame, dac)) {
    ok = false;
    error = video_->error();
  }
  if (!ok) abandon();
  return ok;
}

// After one failure the remaining writers are not closed but abandoned. Releasing them at the end
// means a second call finds nothing to close and returns true; the stored request stays for
// describe.
bool Outputs::finish(std::string& error) {
  bool ok = true;
  if (gif_ && !gif_->close()) {
    ok = false;
    error = gif_->error();
  }
  if (ok && rgb_ && !rgb_->close()) {
    ok = false;
    error = rgb_->error();
  }
  if (ok && video_ && !video_->close()) {
    ok = false;
    error = video_->error();
  }
  if (!ok) abandon();
  gif_.reset();
  rgb_.reset();
  video_.reset();
  return ok;
}

void Outputs::abandon() {
  // The PNG frames already written are each whole and stay.
  if (gif_) gif_->abandon();
  if (rgb_) rgb_->abandon();
  if (video_) video_->abandon();
}

std::string Outputs::staleFramesNote(int64_t written) const {
  if (request_.pngDir.empty()) return "";
  DIR* folder = opendir(request_.pngDir.c_str());
  if (folder == nullptr) return "";
  int64_t count = 0;
  std::string first, last;
  // Skips the six characters of "frame_" and stops at the dot: frame_0302.png gives 302.
  auto numberOf = [](const std::string& name) { return std::strtoll(name.c_str() + 6, nullptr, 10); };
  // Sorted by number, then by name: frame_0302.png before frame_10000.png.
  auto before = [&](const std::string& a, const std::string& b) {
    const long long na = numberOf(a), nb = numberOf(b);
    return na != nb ? na < nb : a < b;
  };
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // More than 10 characters means at least one digit between prefix and suffix, and the first
    // character that is no digit must be the dot of ".png": frame_1a.png is passed over.
    if (name.size() <= 10 || name.rfind("frame_", 0) != 0 || name.compare(name.size() - 4, 4, ".png") != 0 ||
        name.find_first_not_of("0123456789", 6) != name.size() - 4) {
      continue;
    }
    const long long number = numberOf(name);
    // Both number and width must match: after 300 frames written, frame_0300.png is older, and so
    // is frame_007.png, which this run would call frame_0007.png.
    if (number < written && name == frameName(number, request_.frames)) continue;  // this run's
    ++count;
    // readdir gives no useful order, so the lowest and highest names are tracked in the one pass.
    if (first.empty() || before(name, first)) first = name;
    if (last.empty() || before(last, name)) last = name;
  }
  closedir(folder);
  if (count == 0) return "";
  return "; " + std::to_string(count) + (count == 1 ? " older frame stays in " : " older frames stay in ") +
         request_.pngDir + ": " + (count == 1 ? first : first + " to " + last);
}

std::string Outputs::describe() const {
  std::string outputs;
  auto add = [&outputs](const std::string& what) {
    outputs += outputs.empty() ? "" : ", ";
    outputs += what;
  };
  auto where = [](const std::string& path) { return path == "-" ? std::string("to standard output") : path; };
  if (!request_.pngDir.empty()) add("PNG files in " + request_.pngDir);
  if (!request_.gifPath.empty()) add("GIF " + where(request_.gifPath));
  if (!request_.rgbPath.empty()) add("raw RGB24 " + where(request_.rgbPath));
  if (!request_.videoPath.empty()) {
    const int scale = request_.scale;
    // At the default scale of 4 this is 1280x800, or 1280x960 with the aspect made in the pixels.
    const int width = 320 * scale, height = (request_.aspectCorrect ? 240 : 200) * scale;
    add(std::string(media::containerWord(container_)) + " video " + where(request_.videoPath) + " (" +
        std::to_string(width) + "x" + std::to_string(height) + ")");
  }
  return outputs;
}

}  // namespace marshook::record
