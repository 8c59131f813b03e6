#pragma once

#include <cstdint>

#include "display/surface.h"
#include "platform/platform.h"
#include "platform/sharp_scaler.h"

namespace marshook::platform {

// The SDL2 window back end; see window.cpp.
class WindowBackend final : public Backend {
 public:
  WindowBackend();
  ~WindowBackend() override;
  WindowBackend(const WindowBackend&) = delete;
  WindowBackend& operator=(const WindowBackend&) = delete;

  bool setVideoMode(int mode) override;
  uint8_t* frameMemory() override;
  void present(const uint8_t* frame, const Dac& dac) override;
  bool keyWaiting() override;

  // Where a frame goes in a drawable of the given size (in pixels): scaled
  // by whole numbers per axis first, then stretched smoothly into the
  // largest 4:3 rectangle that fits, centred.
  using Layout = SharpLayout;
  static Layout layoutFor(int drawableWidth, int drawableHeight);

  // For tests: the last frame presented, as the 320 x 200 ARGB8888 pixels
  // handed to the texture.
  const uint32_t* lastPresentedPixels() const;
  bool isOpen() const;

 private:
  struct State;
  State* state_;
};

}  // namespace marshook::platform
