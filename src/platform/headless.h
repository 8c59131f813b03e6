#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "platform/frame.h"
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

  // The viewer's input as a script: the event is handed out once this many
  // frames have been presented (0: before the first). Events come out in
  // the order they were scheduled.
  void scheduleInput(int64_t afterFrames, const InputEvent& event) { input_.push_back({afterFrames, event}); }
  bool inputPending() const { return !input_.empty(); }

  // The overlay the program set, as a back end would draw it; null: none.
  const uint8_t* overlay() const { return overlay_; }

  int64_t framesPresented() const { return framesPresented_; }
  int mode() const { return mode_; }

  bool setVideoMode(int mode) override;
  uint8_t* frameMemory() override { return frame_; }
  void present(const uint8_t* frame, const Dac& dac) override;
  bool keyWaiting() override;
  bool nextInput(InputEvent& event) override;
  void setOverlay(const uint8_t* mask) override { overlay_ = mask; }

 private:
  uint8_t frame_[kFrameBytes] = {};
  PresentHandler handler_;
  int64_t keyAfter_ = kNever;
  std::deque<std::pair<int64_t, InputEvent>> input_;
  const uint8_t* overlay_ = nullptr;
  int64_t framesPresented_ = 0;
  int mode_ = kModeText;
};

}  // namespace marshook::platform
