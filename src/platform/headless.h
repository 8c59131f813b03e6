#pragma once

#include <cstdint>
#include <functional>

#include "display/surface.h"
#include "platform/platform.h"

namespace marshook::platform {

// The null driver: frame memory and the DAC are plain memory, each presented
// frame goes to a callback, and the keyboard follows a script. Never paces.
class HeadlessBackend final : public Backend {
 public:
  // frameIndex counts presented frames from 0.
  using PresentHandler = std::function<void(const uint8_t* frame, const Dac& dac, int64_t frameIndex)>;

  static constexpr int64_t kNever = -1;

  void onPresent(PresentHandler handler) { handler_ = std::move(handler); }

  // A key becomes waiting once this many frames have been presented
  // (0: waiting from the start; kNever: no key ever).
  void keyAfterFrames(int64_t frames) { keyAfter_ = frames; }

  int64_t framesPresented() const { return framesPresented_; }
  int mode() const { return mode_; }

  bool setVideoMode(int mode) override;
  uint8_t* frameMemory() override { return frame_; }
  void present(const uint8_t* frame, const Dac& dac) override;
  bool keyWaiting() override;

 private:
  uint8_t frame_[kFrameBytes] = {};
  PresentHandler handler_;
  int64_t keyAfter_ = kNever;
  int64_t framesPresented_ = 0;
  int mode_ = kModeText;
};

}  // namespace marshook::platform
