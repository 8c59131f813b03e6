#include "display/frame_cycle.h"

#include "display/surface.h"
#include "platform/platform.h"

namespace marshook {

Display* display = nullptr;

namespace {
void (*frameEndHook)() = nullptr;
void (*blocksOverThreads)() = nullptr;
bool blocksDone = false;
}  // namespace

void endFrameBlocksOfRows(int32_t firstRow, int32_t endRow) {
  const int32_t begin = firstRow * kScreenWidth;
  const int32_t count = (endRow - firstRow) * kScreenWidth;
  fillWords(static_cast<uint16_t>(kDepthReset), count, zBuffer + begin);
  copyBlock(count, backBuffer + begin, vgaMemory + begin);
  copyBlock(count, clearBuffer + begin, backBuffer + begin);
}

void setEndFrameBlocks(void (*blocks)()) { blocksOverThreads = blocks; }

void endFrameBlocksDone() { blocksDone = true; }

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
  // The copy is what reaches the screen; the back end shows it after all
  // three (it reads only the copy, so the clear may come first).
  if (blocksDone) {
    blocksDone = false;
  } else if (blocksOverThreads != nullptr) {
    blocksOverThreads();
  } else {
    endFrameBlocksOfRows(0, kScreenHeight);
  }
  platform::present();
  if (frameEndHook != nullptr) frameEndHook();
}

void setFrameEndHook(void (*hook)()) { frameEndHook = hook; }

bool keyWaiting() { return platform::keyWaiting(); }

}  // namespace marshook
