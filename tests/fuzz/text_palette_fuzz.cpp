// Feeds arbitrary bytes to the text palette reader and compares `palette`
// and the DAC with the reading rules applied directly to the bytes: a
// number is stored when white space follows it, modulo 256, the first 768
// only; what the file does not reach stays as it was.

#include <cstdint>
#include <cstring>

#include "palette_fuzz.h"

namespace marshook::fuzz {
namespace {

bool isSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void expectedPalette(const uint8_t* data, size_t size, uint8_t* table) {
  size_t count = 0;
  uint8_t value = 0;
  for (size_t i = 0; i < size && count < kPaletteBytes; ++i) {
    if (!isSpace(data[i])) {
      value = static_cast<uint8_t>(value * 10 + (data[i] - 48));
      continue;
    }
    table[count++] = value;
    value = 0;
    while (i + 1 < size && isSpace(data[i + 1])) ++i;
  }
  for (int i = 0; i < kPaletteBytes; ++i) table[i] = static_cast<uint8_t>(table[i] >> 2);
}

}  // namespace
}  // namespace marshook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  Display& display = fuzz::fuzzDisplay();
  // Each input starts from the same colours: the reader keeps what a short
  // file does not reach.
  std::memset(display.palette, 0, sizeof display.palette);
  display.loadTextPalette(fuzz::writeInputFile("palette.txt", data, size));
  fuzz::checkDac();
  uint8_t expected[kPaletteBytes] = {};
  fuzz::expectedPalette(data, size, expected);
  if (std::memcmp(expected, display.palette, kPaletteBytes) != 0) {
    fuzz::fail("palette differs from the numbers in the file");
  }
  const auto& colours = platform::dac().colours();
  for (int i = 0; i < kPaletteBytes; ++i) {
    if (colours[i / 3][i % 3] != expected[i]) fuzz::fail("DAC differs from the palette");
  }
  return 0;
}
