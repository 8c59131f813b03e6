#pragma once

// What the renderer needs of the machine, in place of the video BIOS, the
// frame memory, the DAC ports and the keyboard status query. Only the back
// ends (window, headless, web page) know how each is met.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dac.h"
#include "platform/input.h"

namespace marshook::platform {

constexpr int kModeText = 0x03;
constexpr int kMode13h = 0x13;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

class Backend {
 public:
  virtual ~Backend() = default;

  // Mode 13h opens a cleared 320 x 200 surface, mode 03h closes it. Returns
  // false, after one line on stderr, when the surface cannot be opened.
  virtual bool setVideoMode(int mode) = 0;

  // The 64000 bytes shown on the surface; valid while mode 13h is set.
  virtual uint8_t* frameMemory() = 0;

  // Called once per frame, right after the finished frame reached frame
  // memory, with the colours the DAC holds at that moment.
  virtual void present(const uint8_t* frame, const Dac& dac) = 0;

  // True when a keystroke is waiting. Never blocks and never consumes it.
  virtual bool keyWaiting() = 0;

  // The viewer's input, oldest first; false when none is waiting. The demo
  // never asks. Back ends without a keyboard or pointer have none.
  virtual bool nextInput(InputEvent& /*event*/) { return false; }

  // A file the user dropped onto the picture, oldest first; false when none
  // is waiting. Only a window takes them.
  virtual bool nextDroppedFile(std::string& /*path*/) { return false; }

  // A mask of kFrameBytes overlay values (input.h) drawn over every frame
  // presented from now on, never into frame memory; null: none. The caller
  // keeps it alive and may change it between frames.
  virtual void setOverlay(const uint8_t* /*mask*/) {}
};

// The back end the program runs on; set once, before the Display is made.
void setBackend(Backend* backend);
Backend& backend();

// Sets the mode through the back end; a surface that cannot be opened ends
// the program with status 1 (the back end has said why).
void setVideoMode(int mode);
uint8_t* frameMemory();
void writePort(uint16_t port, uint8_t value);
const Dac& dac();
void present();
bool keyWaiting();
bool nextInput(InputEvent& event);
bool nextDroppedFile(std::string& path);
void setOverlay(const uint8_t* mask);

// The console messages: plain text, no line end, written at once. Standard
// output by default; the recorder moves them aside when it streams video there.
void consoleWrite(const char* text);
void setConsole(std::FILE* stream);

// Called before a line on stderr: where the console's text so far ends
// without a line end on the same terminal, pipe or file, a line end comes
// first, so that the line stands on its own.
void beginErrorLine();

// Ends the console's last line where it has no line end and goes to a
// terminal, so that the shell's prompt after the program starts a line of
// its own. Files and pipes get the console's text exactly as written.
void endConsoleLine();

// Files the program could not load (a model, a palette): counted by their
// loaders, after their own messages, for the program's exit status. A file
// loaded twice (the demo's second O) counts once.
void countLoadFailure(const char* fileName);
int loadFailures();

// Ends the program now (the window's close button, Ctrl+C): runs the hook
// that closes the Display, ends the console's line, then exits with the
// given status, or with what the exit status hook makes of it (the program
// decides what a run that was closed early says about its files).
void setQuitHook(void (*hook)());
void setExitStatusHook(int (*hook)(int status));
[[noreturn]] void quit(int status);

}  // namespace marshook::platform
