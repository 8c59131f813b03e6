// The demonstration in a web page: the same program on the page's back end,
// the data files preloaded into the page's file system at its current
// directory, so that the models and palettes open by name as they always did.

#include "app/entry.h"
#include "platform/platform.h"
#include "platform/web.h"

int main() {
  // Static, not on the stack: the back end holds two frames.
  static marshook::platform::WebBackend page;
  marshook::platform::setBackend(&page);
  if (page.consoleStream() != nullptr) marshook::platform::setConsole(page.consoleStream());
  marshook::runProgram();
  marshook::platform::setConsole(nullptr);
  return 0;
}
