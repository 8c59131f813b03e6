#pragma once

#include <cstdio>
#include <cstdlib>

#include "display/display.h"
#include "platform/dac.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "input_file.h"

namespace marshook::fuzz {

// One Display on the headless back end for the whole run, its console
// messages thrown away.
inline Display& fuzzDisplay() {
  static Display* display = [] {
    static platform::HeadlessBackend backend;
    std::FILE* devNull = std::fopen("/dev/null", "w");
    if (devNull == nullptr) fail("cannot open /dev/null");
    platform::setConsole(devNull);
    platform::setBackend(&backend);
    return new Display;
  }();
  return *display;
}

// Whatever the file held, the DAC holds 6-bit components.
inline void checkDac() {
  const auto& colours = platform::dac().colours();
  for (int c = 0; c < 256; ++c) {
    for (int k = 0; k < 3; ++k) {
      if (colours[c][k] > 63) fail("DAC component above 63");
    }
  }
}

}  // namespace marshook::fuzz
