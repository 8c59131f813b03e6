#include "outputs.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "media/png_writer.h"

namespace marshook::record {

std::optional<std::string> checkRequest(OutputRequest& request) {
  if (request.pngDir == "-") {
    return std::string("--png needs a folder: PNG frames cannot go to standard output");
  }
  const char* onStandardOutput = nullptr;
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
  request.videoFormat = container;
  return std::nullopt;
}

bool Outputs::open(const OutputRequest& request, std::string& error) {
  request_ = request;
  standardOutput_ = request.gifPath == "-" || request.rgbPath == "-" || request.videoPath == "-";
  if (!request.pngDir.empty()) {
    std::error_code failure;
    std::filesystem::create_directories(request.pngDir, failure);
    if (failure || !std::filesystem::is_directory(request.pngDir)) {
      error = request.pngDir + ": cannot make the PNG folder: " + (failure ? failure.message() : "not a folder");
      return false;
    }
    pngPathSize_ = request.pngDir.size() + 64;
    pngPath_ = std::make_unique<char[]>(pngPathSize_);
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

bool Outputs::addFrame(const uint8_t* frame, const platform::Dac& dac, int64_t index, std::string& error) {
  bool ok = true;
  if (pngPath_) {
    std::snprintf(pngPath_.get(), pngPathSize_, "%s/frame_%04lld.png", request_.pngDir.c_str(),
                  static_cast<long long>(index));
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
    const int width = 320 * scale, height = (request_.aspectCorrect ? 240 : 200) * scale;
    add(std::string(media::containerWord(container_)) + " video " + where(request_.videoPath) + " (" +
        std::to_string(width) + "x" + std::to_string(height) + ")");
  }
  return outputs;
}

}  // namespace marshook::record
