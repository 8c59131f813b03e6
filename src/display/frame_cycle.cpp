#include "display/frame_cycle.h"

#include "display/surface.h"
#include "platform/platform.h"

namespace marshook {

Display* display = nullptr;

namespace {
void (*frameEndHook)() = nullptr;
}  // namespace

void openDisplay() {
  platform::setQuitHook(closeDisplay);
  display = new Display;
}

void closeDisplay() {
  delete display;
  display = nullptr;
  platform::setQuitHook(nullptr);
}

void endFrame() {
  fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
  copyBlock(kFrameBytes, backBuffer, vgaMemory);
  // The copy is what reaches the screen; the back end shows it now.
  platform::present();
  copyBlock(kFrameBytes, clearBuffer, backBuffer);
  if (frameEndHook != nullptr) frameEndHook();
}

void setFrameEndHook(void (*hook)()) { frameEndHook = hook; }

bool keyWaiting() { return platform::keyWaiting(); }

}  // namespace marshook
