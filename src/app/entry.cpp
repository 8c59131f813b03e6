#include "app/entry.h"

#include <string>
#include <utility>

#include "app/demo.h"
#include "display/frame_cycle.h"
#include "platform/platform.h"

namespace marshook {
namespace {

// A file dropped onto the window that can be shown ends the run where it
// is, after a whole frame: the depth buffer reset and the off-screen frame
// clear, as a fresh run finds them. One that cannot leaves the run playing.
struct RunDropped {
  std::string model;
};

const RunOptions* playing = nullptr;

void endRunOnDrop() {
  std::string path, last;
  while (platform::nextDroppedFile(path)) last = std::move(path);
  if (last.empty()) return;
  std::string model = playing->openDropped(last);
  if (!model.empty()) throw RunDropped{std::move(model)};
}

}  // namespace

void runProgram(const RunOptions& options) {
  openDisplay();
  RunOptions run = options;
  playing = &run;
  setFrameEndHook(run.openDropped ? endRunOnDrop : nullptr);
  for (;;) {
    try {
      playDemo(run);
      break;
    } catch (const RunDropped& dropped) {
      run.spinnerModel = dropped.model;
    }
  }
  setFrameEndHook(nullptr);
  playing = nullptr;
  closeDisplay();
}

}  // namespace marshook
