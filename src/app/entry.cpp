#include "app/entry.h"

#include "app/demo.h"
#include "app/frame_cycle.h"
#include "platform/platform.h"

namespace marshook {

void closeDisplay() {
  delete display;
  display = nullptr;
}

void runProgram(const RunOptions& options) {
  platform::setQuitHook(closeDisplay);
  display = new Display;
  playDemo(options);
  closeDisplay();
  platform::setQuitHook(nullptr);
}

}  // namespace marshook
