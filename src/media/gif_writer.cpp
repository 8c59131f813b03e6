#include "media/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marshook::media {

GifWriter::~GifWriter() {
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
  if (colours_ != nullptr) GifFreeMapObject(colours_);
}

bool GifWriter::fail(const char* what, int gifError) {
  const char* reason = GifErrorString(gifError);
  if (reason == nullptr) reason = "unknown error";
  if (errno != 0) {
    std::fprintf(stderr, "%s: cannot %s GIF file: %s (%s)\n", path_.c_str(), what, reason,
                 std::strerror(errno));
  } else {
    std::fprintf(stderr, "%s: cannot %s GIF file: %s\n", path_.c_str(), what, reason);
  }
  return false;
}

bool GifWriter::open(const char* path) {
  path_ = path;
  errno = 0;
  int error = 0;
  // Opened here rather than by giflib, which would make the file private.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot create GIF file: %s\n", path, std::strerror(errno));
    return false;
  }
  gif_ = EGifOpenFileHandle(fd, &error);
  if (gif_ == nullptr) {
    ::close(fd);
    return fail("create", error);
  }
  colours_ = GifMakeMapObject(256, nullptr);
  if (colours_ == nullptr) return fail("create", E_GIF_ERR_NOT_ENOUGH_MEM);

  // Delays and looping are GIF89a extensions.
  EGifSetGifVersion(gif_, true);
  if (EGifPutScreenDesc(gif_, kScreenWidth, kScreenHeight, 8, 0, nullptr) == GIF_ERROR) {
    return fail("write", gif_->Error);
  }
  // Loop forever (count 0).
  static const GifByteType kLoop[3] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    return fail("write", gif_->Error);
  }
  return true;
}

bool GifWriter::addFrame(const uint8_t* frame, const platform::Dac& dac) {
  errno = 0;
  uint8_t rgb[768];
  dac.toRgb8(rgb);
  for (int c = 0; c < 256; ++c) {
    colours_->Colors[c] = {rgb[3 * c], rgb[3 * c + 1], rgb[3 * c + 2]};
  }
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // every frame covers the whole screen
  control.UserInputFlag = false;
  control.DelayTime = kFrameDelay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t extensionLength = EGifGCBToExtension(&control, extension);
  std::memcpy(pixels_, frame, kFrameBytes);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength),
                       extension) == GIF_ERROR ||
      EGifPutImageDesc(gif_, 0, 0, kScreenWidth, kScreenHeight, false, colours_) == GIF_ERROR ||
      EGifPutLine(gif_, pixels_, kFrameBytes) == GIF_ERROR) {
    return fail("write", gif_->Error);
  }
  return true;
}

bool GifWriter::close() {
  errno = 0;
  int error = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) return fail("write", error);
  return true;
}

}  // namespace marshook::media
