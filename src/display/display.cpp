#include "display/display.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "display/surface.h"
#include "platform/platform.h"
#include "platform/regular_file.h"

namespace marshook {
namespace {

uint8_t* allocateFrame(const char* what) {
  auto* frame = new (std::nothrow) uint8_t[kFrameBytes];
  if (frame == nullptr) {
    platform::beginErrorLine();
    std::fprintf(stderr, "marshook: cannot allocate the %s (%d bytes)\n", what, kFrameBytes);
    std::exit(1);
  }
  return frame;
}

bool isPaletteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

Display::Display() {
  platform::consoleWrite("ROZI mode ..............");
  platform::setVideoMode(platform::kMode13h);
  vgaMemory = platform::frameMemory();
  backBuffer = allocateFrame("off-screen frame");
  clearBuffer = allocateFrame("clear frame");
  fillBytes(0, kFrameBytes, backBuffer);
  fillBytes(0, kFrameBytes, clearBuffer);
  buildPixelOffsets();
  fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
}

Display::~Display() {
  platform::setVideoMode(platform::kModeText);
  vgaMemory = nullptr;
  delete[] backBuffer;
  backBuffer = nullptr;
  delete[] clearBuffer;
  clearBuffer = nullptr;
}

void Display::setPalette(uint8_t* table) {
  platform::writePort(platform::kDacWriteIndexPort, 0);
  for (int i = 0; i < kPaletteBytes; ++i) {
    table[i] = static_cast<uint8_t>(table[i] >> 2);
    platform::writePort(platform::kDacDataPort, table[i]);
  }
}

void Display::loadPalette(const char* name) {
  // A short file supplies what it has; the rest of the colours are black.
  uint8_t table[kPaletteBytes] = {};
  size_t got = 0;
  std::string reason;
  const char* failed = nullptr;
  if (std::FILE* file = platform::openDataFile(name, reason)) {
    got = std::fread(table, 1, kPaletteBytes, file);
    // A read error is no short file: nothing of it may reach the DAC.
    if (std::ferror(file)) {
      failed = "read";
      reason = std::strerror(errno);
    }
    std::fclose(file);
  } else {
    failed = "open";
  }
  if (failed != nullptr) {
    platform::consoleWrite("PalData ...load error !!!!!!!!!!!!");
    // The colours stay as they were: nothing is sent to the DAC.
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: cannot %s palette file: %s\n", name, failed, reason.c_str());
    platform::countLoadFailure(name);
    return;
  }
  if (got < static_cast<size_t>(kPaletteBytes)) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: palette file holds %zu of %d bytes; the rest read as 0\n", name, got,
                 kPaletteBytes);
    platform::countLoadFailure(name);  // a damaged file, however much of it came through
  }
  setPalette(table);
}

void Display::loadTextPalette(const char* name) {
  std::string reason;
  std::FILE* file = platform::openDataFile(name, reason);
  if (file == nullptr) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: cannot open text palette file: %s\n", name, reason.c_str());
    platform::countLoadFailure(name);
    return;  // the colours and `palette` stay as they were
  }
  // Read into a copy, so that a file that fails half-way changes nothing;
  // colours the file does not reach keep what `palette` held.
  uint8_t table[kPaletteBytes];
  std::memcpy(table, palette, kPaletteBytes);
  size_t count = 0;  // never past kPaletteBytes: reading stops there
  bool moreNumbers = false;
  uint8_t value = 0;  // modulo 256, as the components are stored
  int c = std::fgetc(file);
  while (c != EOF) {
    if (isPaletteSpace(c)) {
      table[count++] = value;
      value = 0;
      do c = std::fgetc(file);
      while (c != EOF && isPaletteSpace(c));
      if (count == static_cast<size_t>(kPaletteBytes)) {
        // A 769th number counts only when white space ends it, as any
        // number does; whatever follows it is left unread.
        while (c != EOF && !isPaletteSpace(c)) c = std::fgetc(file);
        moreNumbers = c != EOF;
        break;
      }
      continue;  // the character after the white space is read as a digit
    }
    value = static_cast<uint8_t>(value * 10 + (c - 48));
    c = std::fgetc(file);
  }
  const bool readFailed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (readFailed) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: cannot read text palette file: %s\n", name, std::strerror(error));
    platform::countLoadFailure(name);
    return;
  }
  if (moreNumbers) {
    platform::beginErrorLine();
    std::fprintf(stderr,
                 "%s: text palette holds more than %d numbers; only the first %d are used\n", name,
                 kPaletteBytes, kPaletteBytes);
  }
  std::memcpy(palette, table, kPaletteBytes);
  setPalette(palette);
}

}  // namespace marshook
