#include "media/rgb_writer.h"

#include <cerrno>
#include <cstring>

namespace marshook::media {

RgbWriter::~RgbWriter() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
}

bool RgbWriter::open(const char* path) {
  if (std::strcmp(path, "-") == 0) {
    name_ = "standard output";
    file_ = stdout;
    return true;
  }
  name_ = path;
  file_ = std::fopen(path, "wb");
  if (file_ == nullptr) {
    std::fprintf(stderr, "%s: cannot create raw video file: %s\n", path, std::strerror(errno));
    return false;
  }
  return true;
}

bool RgbWriter::addFrame(const uint8_t* frame, const platform::Dac& dac) {
  uint8_t palette[768];
  dac.toRgb8(palette);
  uint8_t* out = rgb_;
  for (int i = 0; i < kFrameBytes; ++i, out += 3) std::memcpy(out, palette + 3 * frame[i], 3);
  if (std::fwrite(rgb_, 1, sizeof rgb_, file_) != sizeof rgb_) {
    std::fprintf(stderr, "%s: cannot write raw video: %s\n", name_.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

bool RgbWriter::close() {
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  // Standard output is closed too: that is where a full disk or a closed
  // pipe finally shows.
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "%s: cannot write raw video: %s\n", name_.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace marshook::media
