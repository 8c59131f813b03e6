/*
 * Forwards screen and input calls to the one installed back end, and keeps the state shared
 * between calls: the DAC, the console stream, the exit hooks and the names of failed files. Port
 * writes change only the DAC; the back end gets its colours when present() passes them along with
 * the frame memory. setBackend() has to come first, since a forwarded call without a back end
 * aborts.
 */
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace marshook::platform {
namespace {

Backend* currentBackend = nullptr;
Dac theDac;
std::FILE* console = nullptr;  // null: standard output
void (*quitHook)() = nullptr;
int (*exitStatusHook)(int) = nullptr;
std::set<std::string> failedFiles;  // filled only when a load fails
bool consoleLineOpen = false;  // the console's last text had no line end

std::FILE* consoleStream() { return console != nullptr ? console : stdout; }

bool sameDestination(std::FILE* stream, std::FILE* other) {
  if (stream == other) return true;
  const int a = fileno(stream), b = fileno(other);
  if (a < 0 || b < 0) return false;
  // Two terminals count as one destination whatever their device nodes; the device and inode
  // comparison below settles files and pipes.
  if (isatty(a) && isatty(b)) return true;
  struct stat first {}, second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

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
  // Exits directly rather than through quit(), so neither hook runs and the status stays 1.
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

bool nextInput(InputEvent& event) { return backend().nextInput(event); }

bool nextDroppedFile(std::string& path) { return backend().nextDroppedFile(path); }

void setOverlay(const uint8_t* mask) { backend().setOverlay(mask); }

void consoleWrite(const char* text) {
  std::FILE* stream = consoleStream();
  std::fputs(text, stream);
  std::fflush(stream);
  // Empty text leaves the flag as it was, and the test keeps strlen() - 1 from wrapping around.
  if (*text != '\0') consoleLineOpen = text[std::strlen(text) - 1] != '\n';
}

void beginErrorLine() {
  if (!consoleLineOpen || !sameDestination(consoleStream(), stderr)) return;
  // consoleWrite() has already flushed its text, so this line end lands after it although it goes
  // through another stream.
  std::fputc('\n', stderr);
  consoleLineOpen = false;
}

void setConsole(std::FILE* stream) { console = stream; }

void endConsoleLine() {
  std::FILE* stream = consoleStream();
  if (!consoleLineOpen || fileno(stream) < 0 || !isatty(fileno(stream))) return;
  std::fputc('\n', stream);
  std::fflush(stream);
  consoleLineOpen = false;
}

void countLoadFailure(const char* fileName) { failedFiles.insert(fileName); }

int loadFailures() { return static_cast<int>(failedFiles.size()); }

void setQuitHook(void (*hook)()) { quitHook = hook; }

void setExitStatusHook(int (*hook)(int status)) { exitStatusHook = hook; }

// The quit hook runs first, so a console line it leaves open is still ended; the exit status hook
// is asked last.
void quit(int status) {
  if (quitHook != nullptr) quitHook();
  endConsoleLine();
  std::exit(exitStatusHook != nullptr ? exitStatusHook(status) : status);
}

}  // namespace marshook::platform
