#pragma once

// Reading back what the recorder wrote: a GIF's frame count.

#include <gif_lib.h>

#include <filesystem>

namespace marshook::testing {

// The number of images in a GIF read whole, or -1 when giflib cannot.
inline int gifFrames(const std::filesystem::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return -1;
  const bool whole = DGifSlurp(gif) == GIF_OK;
  const int count = gif->ImageCount;
  DGifCloseFile(gif, &error);
  return whole ? count : -1;
}

}  // namespace marshook::testing
