// The window's icon: the packaged 64 x 64 one, carried in the program so
// that a window from the build tree or any prefix has it.

#include <SDL.h>
#include <png.h>

#include "platform/window_icon_png.h"
#include "platform/window_state.h"

namespace marshook::platform {

void setWindowIcon(SDL_Window* window) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, kWindowIconPng, sizeof kWindowIconPng) == 0) return;
  image.format = PNG_FORMAT_BGRA;
  constexpr int kSide = 64;
  static uint32_t pixels[kSide * kSide];
  if (image.width != kSide || image.height != kSide ||
      png_image_finish_read(&image, nullptr, pixels, kSide * 4, nullptr) == 0) {
    png_image_free(&image);
    return;
  }
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, kSide, kSide, 32, kSide * 4, SDL_PIXELFORMAT_BGRA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace marshook::platform
