// The player: the demonstration in a window, data files from the current
// directory, as it always ran.

#include "app/entry.h"
#include "platform/platform.h"
#include "platform/window.h"

int main() {
  marshook::platform::WindowBackend window;
  marshook::platform::setBackend(&window);
  marshook::runProgram();
  return 0;
}
