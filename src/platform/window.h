#pragma once

#include "platform/platform.h"

namespace marshook::platform {

// The SDL2 window back end; see window.cpp.
class WindowBackend final : public Backend {
 public:
  WindowBackend();
  ~WindowBackend() override;

  bool setVideoMode(int mode) override;
  uint8_t* frameMemory() override;
  void present(const uint8_t* frame, const Dac& dac) override;
  bool keyWaiting() override;

 private:
  struct State;
  State* state_;
};

}  // namespace marshook::platform
