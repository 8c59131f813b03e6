/*
 * Encodes shown frames into an animated GIF through giflib, whose output comes back through
 * writeBytes into out_. The order is open(), addFrame() for each frame, then close(), which sends
 * the trailer before committing the file. A failed step leaves its reason in error_, and
 * abandon(), which the destructor also runs, discards whatever was not committed.
 */
#include "media/gif_writer.h"

#include <gif_lib.h>

#include <cstring>

namespace marshook::media {

GifWriter::~GifWriter() {
  abandon();
  if (colours_ != nullptr) GifFreeMapObject(colours_);
}

// Returns false in every case, so callers can return its result directly. Zero for gifError means
// giflib reported nothing.
bool GifWriter::fail(const char* what, int gifError) {
  // The system's reason for a failed write says more than giflib's.
  std::string reason = out_.reason();
  if (reason.empty()) {
    const char* text = GifErrorString(gifError);
    reason = text != nullptr ? text : "unknown error";
  }
  error_ = out_.name() + ": cannot " + what + " GIF file: " + reason;
  return false;
}

int GifWriter::writeBytes(GifFileType* gif, const uint8_t* bytes, int length) {
  auto* out = static_cast<OutputFile*>(gif->UserData);
  if (out == nullptr) return 0;  // abandoned: no trailer to make it look whole
  // giflib compares the returned count with the length it asked for, so 0 tells it the write
  // failed.
  return out->write(bytes, static_cast<size_t>(length)) ? length : 0;
}

bool GifWriter::open(const std::string& path) {
  error_.clear();
  if (!out_.open(path)) return fail("create", 0);
  int error = 0;
  gif_ = EGifOpen(&out_, writeBytes, &error);
  if (gif_ == nullptr) {
    out_.abandon();
    return fail("create", error);
  }
  colours_ = GifMakeMapObject(256, nullptr);
  if (colours_ == nullptr) return fail("create", E_GIF_ERR_NOT_ENOUGH_MEM);

  // Delays and looping are GIF89a extensions.
  EGifSetGifVersion(gif_, true);
  // No global colour table is given, so each frame has to bring its own.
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
  if (gif_ == nullptr) return false;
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
  // The control block must come before the image it applies to. EGifPutLine counts pixels, not
  // rows, so one call can carry the entire frame.
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength),
                       extension) == GIF_ERROR ||
      EGifPutImageDesc(gif_, 0, 0, kScreenWidth, kScreenHeight, false, colours_) == GIF_ERROR ||
      EGifPutLine(gif_, pixels_, kFrameBytes) == GIF_ERROR) {
    return fail("write", gif_->Error);
  }
  return true;
}

bool GifWriter::close() {
  if (gif_ == nullptr) return false;
  int error = 0;
  GifFileType* gif = gif_;
  // Cleared first, so that a later abandon() does not hand giflib a handle it has already closed.
  gif_ = nullptr;
  // The trailer goes out through writeBytes; giflib closes no file of ours.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) {
    fail("write", error);
    out_.abandon();
    return false;
  }
  // OutputFile remembers a failed write, so a trailer that did not get out makes this commit fail
  // too.
  if (!out_.commit()) return fail("write", 0);
  return true;
}

void GifWriter::abandon() {
  if (gif_ != nullptr) {
    // Must precede the close, during which giflib still tries to send the trailer.
    gif_->UserData = nullptr;
    EGifCloseFile(gif_, nullptr);
  }
  gif_ = nullptr;
  out_.abandon();
}

}  // namespace marshook::media
