// The demonstration in a web page: the same program on the page's back end,
// the data files preloaded into the page's file system at its current
// directory, so that the models and palettes open by name as they always did.
// The page's script (web/start.js) says what to run: the demo, or the viewer
// with --view, of --model PATH where one was given or dropped.

#include <emscripten.h>

#include <cstring>
#include <string>

#include "app/entry.h"
#include "platform/platform.h"
#include "platform/web.h"
#include "view/view_program.h"

// For the page: a run started for a dropped file is shown only when its first
// frame finds every file loaded; otherwise the run before it plays on.
extern "C" EMSCRIPTEN_KEEPALIVE int marshookLoadFailures() { return marshook::platform::loadFailures(); }

int main(int argc, char** argv) {
  // Static, not on the stack: the back end holds two frames.
  static marshook::platform::WebBackend page;
  marshook::platform::setBackend(&page);
  if (page.consoleStream() != nullptr) marshook::platform::setConsole(page.consoleStream());
  bool view = false;
  marshook::RunOptions run;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--view") == 0) view = true;
    if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) run.spinnerModel = argv[++i];
  }
  if (view) {
    marshook::view::runViewer(run.spinnerModel.empty() ? "tour.3d1" : run.spinnerModel.c_str());
  } else {
    marshook::runProgram(run);
  }
  marshook::platform::setConsole(nullptr);
  return 0;
}
