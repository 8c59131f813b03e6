// Feeds arbitrary bytes to the binary palette reader: the DAC must end up
// holding the file's first 768 bytes reduced to 6 bits, zeros past a short end.

#include <cstdint>

#include "palette_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  Display& display = fuzz::fuzzDisplay();
  display.loadPalette(fuzz::writeInputFile("palette.pal", data, size));
  fuzz::checkDac();
  const auto& colours = platform::dac().colours();
  for (int i = 0; i < kPaletteBytes; ++i) {
    const int expected = i < static_cast<int>(size) ? data[i] >> 2 : 0;
    if (colours[i / 3][i % 3] != expected) fuzz::fail("DAC differs from the file");
  }
  return 0;
}
