#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/frame.h"
#include "platform/platform.h"

namespace marshook::platform {

// The web page back end: frame memory is plain memory, every presented frame
// goes to the page's canvas in the DAC's colours, and the present step hands
// control back to the browser until the frame's turn comes at 70 frames a
// second. Needs the page's script (web/page.js) and a build with ASYNCIFY,
// which lets the blocking frame loop sleep inside present.
class WebBackend final : public Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  bool setVideoMode(int mode) override;
  uint8_t* frameMemory() override { return frame_; }
  void present(const uint8_t* frame, const Dac& dac) override;
  bool keyWaiting() override;
  bool nextInput(InputEvent& event) override;
  void setOverlay(const uint8_t* mask) override { overlay_ = mask; }

  // For setConsole: every write reaches the page's console at once, without
  // waiting for a line end as the standard streams of the page do.
  std::FILE* consoleStream() { return console_; }

 private:
  uint8_t frame_[kFrameBytes] = {};
  uint32_t pixels_[kFrameBytes] = {};  // the canvas's RGBA, one word a pixel
  uint32_t colours_[256] = {};         // the DAC's colours as the last frame was shown
  std::FILE* console_ = nullptr;
  const uint8_t* overlay_ = nullptr;
  int64_t framesPresented_ = 0;
};

}  // namespace marshook::platform
