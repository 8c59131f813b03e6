#include "app/frame_cycle.h"

#include "geometry/frame_blocks.h"
#include "platform/platform.h"

namespace marshook {

Display* display = nullptr;

void endFrame() {
  // The copy is what reaches the screen; the back end shows it after all
  // three (it reads only the copy, so the clear may come first).
  endFrameBlocks();
  platform::present();
}

bool keyWaiting() { return platform::keyWaiting(); }

}  // namespace marshook
