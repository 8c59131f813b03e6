// Feeds arbitrary bytes to the text palette reader.

#include <cstdint>
#include <cstring>

#include "palette_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  Display& display = fuzz::fuzzDisplay();
  // Each input starts from the same colours: the reader keeps what a short
  // file does not reach.
  std::memset(display.palette, 0, sizeof display.palette);
  display.loadTextPalette(fuzz::writeInputFile("palette.txt", data, size));
  fuzz::checkDac();
  return 0;
}
