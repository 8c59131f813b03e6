#include "platform/platform.h"

#include <cstdlib>

namespace marshook::platform {
namespace {

Backend* currentBackend = nullptr;
Dac theDac;
std::FILE* console = nullptr;  // null: standard output
void (*quitHook)() = nullptr;

}  // namespace

void setBackend(Backend* backend) { currentBackend = backend; }

Backend& backend() {
  if (currentBackend == nullptr) {
    std::fputs("marshook: internal error: no platform back end installed\n", stderr);
    std::abort();
  }
  return *currentBackend;
}

void setVideoMode(int mode) {
  // Setting a mode reloads its start-up colours, as the video BIOS does.
  if (mode == kMode13h) theDac.reset();
  if (!backend().setVideoMode(mode)) std::exit(1);
}

uint8_t* frameMemory() { return backend().frameMemory(); }

void writePort(uint16_t port, uint8_t value) {
  if (port == kDacWriteIndexPort) {
    theDac.writeIndex(value);
  } else if (port == kDacDataPort) {
    theDac.writeData(value);
  }
}

const Dac& dac() { return theDac; }

void present() { backend().present(frameMemory(), theDac); }

bool keyWaiting() { return backend().keyWaiting(); }

void consoleWrite(const char* text) {
  std::FILE* stream = console != nullptr ? console : stdout;
  std::fputs(text, stream);
  std::fflush(stream);
}

void setConsole(std::FILE* stream) { console = stream; }

void setQuitHook(void (*hook)()) { quitHook = hook; }

void quit(int status) {
  if (quitHook != nullptr) quitHook();
  std::exit(status);
}

}  // namespace marshook::platform
