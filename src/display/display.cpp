#include "display/display.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/surface.h"
#include "platform/platform.h"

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
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    const int error = errno;
    platform::consoleWrite("PalData ...load error !!!!!!!!!!!!");
    // The colours stay as they were: nothing is read, nothing sent to the DAC.
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: cannot open palette file: %s\n", name, std::strerror(error));
    platform::countLoadFailure();
    return;
  }
  // A short file supplies what it has; the rest of the colours are black.
  uint8_t table[kPaletteBytes] = {};
  const size_t got = std::fread(table, 1, kPaletteBytes, file);
  std::fclose(file);
  if (got < static_cast<size_t>(kPaletteBytes)) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: palette file holds %zu of %d bytes; the rest read as 0\n", name, got,
                 kPaletteBytes);
    platform::countLoadFailure();  // a damaged file, however much of it came through
  }
  setPalette(table);
}

void Display::loadTextPalette(const char* name) {
  std::FILE* file = std::fopen(name, "rt");
  if (file == nullptr) {
    const int error = errno;
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: cannot open text palette file: %s\n", name, std::strerror(error));
    platform::countLoadFailure();
    return;  // the colours and `palette` stay as they were
  }
  int count = 0;
  uint8_t value = 0;  // modulo 256, as the components are stored
  int c = std::fgetc(file);
  while (c != EOF) {
    if (isPaletteSpace(c)) {
      // Only the first 768 numbers find a place; later ones are dropped.
      if (count < kPaletteBytes) palette[count] = value;
      ++count;
      value = 0;
      do c = std::fgetc(file);
      while (c != EOF && isPaletteSpace(c));
      continue;  // the character after the white space is read as a digit
    }
    value = static_cast<uint8_t>(value * 10 + (c - 48));
    c = std::fgetc(file);
  }
  std::fclose(file);
  if (count > kPaletteBytes) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: text palette holds %d numbers; only the first %d are used\n", name,
                 count, kPaletteBytes);
  }
  setPalette(palette);
}

}  // namespace marshook
