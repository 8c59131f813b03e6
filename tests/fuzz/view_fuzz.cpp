// Loads arbitrary bytes as a model and starts the viewer on it, as
// `marshook --view` and `marshook-record --still` do: the hard-limit check
// of a model of one's own, the viewer's bounds from the largest vertex
// radius, and one frame drawn at a view taken from the input's last bytes.
// Besides the sanitizers, libFuzzer's -timeout is the check: no model may
// hold the start-up in a loop.

#include <cstdint>
#include <cstdio>

#include "input_file.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "view/view_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  static platform::HeadlessBackend backend;
  static const bool ready = [] {
    std::FILE* devNull = std::fopen("/dev/null", "w");
    if (devNull == nullptr) fuzz::fail("cannot open /dev/null");
    platform::setConsole(devNull);
    platform::setBackend(&backend);
    return true;
  }();
  (void)ready;
  view::StillView still;
  still.modelPath = fuzz::writeInputFile("view.3d1", data, size);
  if (size >= 8) {
    // Any angle and any distance: the viewer keeps the distance within its
    // bounds, whatever the model.
    const uint8_t* tail = data + size - 8;
    still.polar = static_cast<int16_t>(tail[0] | tail[1] << 8);
    still.azimuth = static_cast<int16_t>(tail[2] | tail[3] << 8);
    still.distance = static_cast<int16_t>(tail[4] | tail[5] << 8) * 64;
    still.shading = static_cast<view::Shading>(tail[6] % 3);
    still.depth = (tail[7] & 1) != 0;
  }
  int32_t kept = 0;
  view::drawStill(still, &kept);
  return 0;
}
