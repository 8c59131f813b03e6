#include "still.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "cli/exit_status.h"
#include "display/surface.h"
#include "media/png_writer.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace marshook::record {
namespace {

bool parseNumber(const char*& text, const char* end, int32_t& value) {
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop == text) return false;
  text = stop;
  return true;
}

}  // namespace

bool parseStillView(const char* text, view::StillView& still) {
  const char* end = text + std::strlen(text);
  const char* p = text;
  int32_t polar = 0, azimuth = 0, distance = view::kHomeDistance;
  if (!parseNumber(p, end, polar) || p == end || *p++ != ',' || !parseNumber(p, end, azimuth)) return false;
  if (p != end && (*p++ != ',' || !parseNumber(p, end, distance))) return false;
  if (p != end) return false;
  still.polar = polar;
  still.azimuth = azimuth;
  still.distance = distance;
  return true;
}

bool parseShading(const char* text, view::Shading& shading) {
  if (std::strcmp(text, "flat") == 0) {
    shading = view::Shading::Flat;
  } else if (std::strcmp(text, "gouraud") == 0) {
    shading = view::Shading::Gouraud;
  } else if (std::strcmp(text, "normal") == 0) {
    shading = view::Shading::Normal;
  } else {
    return false;
  }
  return true;
}

int recordStill(const view::StillView& still, const std::string& output, const std::string& outputShown) {
  // Written beside the final name and renamed when whole, so that a failed
  // run leaves no file that looks like a picture.
  const std::string partial = output + ".partial-" + std::to_string(getpid());
  static platform::HeadlessBackend backend;
  bool written = false;
  backend.onPresent([&](const uint8_t* frame, const platform::Dac& dac, int64_t) {
    platform::beginErrorLine();  // the console message is out by now
    written = media::writeIndexedPng(partial.c_str(), frame, dac);
  });
  backend.keyAfterFrames(0);
  platform::setBackend(&backend);

  int32_t kept = still.distance;
  view::drawStill(still, &kept);
  platform::endConsoleLine();
  if (!written) {
    std::remove(partial.c_str());
    // The writer has said why, of the file beside it.
    std::fprintf(stderr, "marshook-record: %s: not written\n", outputShown.c_str());
    return cli::kExitRunFailed;
  }
  if (std::rename(partial.c_str(), output.c_str()) != 0) {
    const int error = errno;
    std::remove(partial.c_str());
    std::fprintf(stderr, "marshook-record: %s: cannot write: %s\n", outputShown.c_str(), std::strerror(error));
    return cli::kExitRunFailed;
  }
  if (kept != still.distance) {
    std::fprintf(stderr, "marshook-record: distance %d is outside what the model allows; drawn at %d\n",
                 still.distance, kept);
  }
  std::fprintf(stderr, "marshook-record: still at polar %d, azimuth %d, distance %d -> %s\n", still.polar,
               still.azimuth, kept, outputShown.c_str());
  return cli::exitStatusOfRun(cli::kExitOk);
}

}  // namespace marshook::record
