#include "app/entry.h"

#include "app/demo.h"
#include "display/frame_cycle.h"

namespace marshook {

void runProgram(const RunOptions& options) {
  openDisplay();
  playDemo(options);
  closeDisplay();
}

}  // namespace marshook
