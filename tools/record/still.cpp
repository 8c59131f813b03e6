/*
 * Reads the text of the still options into a StillView and turns one drawn frame of it into a PNG.
 * The image is written inside a callback on the headless back end: recordStill sets that callback,
 * drawStill then draws, and the presented frame arrives there with its palette. The callback
 * leaves its outcome in two locals, which recordStill reads after drawing to choose the message
 * and the exit status.
 */
#include "still.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "cli/exit_status.h"
#include "display/surface.h"
#include "media/png_writer.h"
#include "media/thumbnail.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace marshook::record {
namespace {

// Moves text past the number only on success. from_chars takes a minus sign but no plus sign or
// leading space, and a number beyond 32 bits fails.
bool parseNumber(const char*& text, const char* end, int32_t& value) {
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop == text) return false;
  text = stop;
  return true;
}

}  // namespace

// Works on locals and copies them at the end, so a failed parse leaves still as it was. "30,-45"
// keeps the home distance; "30,-45," fails, since a second comma calls for a number after it.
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

// Only UpTo reads value; the other options just set their flag.
void setStillOption(const cli::CommandLine& line, StillOption option, const char* value, view::StillView& still) {
  switch (option) {
    case StillOption::Edges: still.edges = true; break;
    case StillOption::Culled: still.culled = true; break;
    case StillOption::Overdraw: still.overdraw = true; break;
    case StillOption::UpTo: still.upTo = line.integer("upto", value, 0, INT64_MAX); break;
  }
}

int recordStill(const view::StillView& still, const std::string& output, const std::string& outputShown,
                int thumbnailSize) {
  // A PNG on standard output leaves no room there for the console message.
  if (output == "-") platform::setConsole(stderr);
  // A thumbnailer says nothing when it works.
  static std::FILE* quiet = thumbnailSize > 0 ? std::fopen("/dev/null", "we") : nullptr;
  if (quiet != nullptr) platform::setConsole(quiet);
  static platform::HeadlessBackend backend;
  bool written = false;
  std::string error;
  // Holds references to this call's locals, so it must run before recordStill returns.
  backend.onPresent([&](const uint8_t* frame, const platform::Dac& dac, int64_t) {
    platform::beginErrorLine();  // the console message is out by now
    // The image takes its name only once it is whole.
    if (thumbnailSize == 0) {
      // Lines over the picture need colours its palette may not hold.
      written = backend.overlay() != nullptr ? media::writeOverlaidPng(output, frame, dac, backend.overlay(), error)
                                             : media::writeIndexedPng(output, frame, dac, error);
    } else if (platform::loadFailures() > 0) {
      // Only a thumbnail is refused for a failed load; a full still is written all the same, and
      // the closing message has room for the failure note.
      error = outputShown + ": not written: a palette could not be read";
    } else if (media::drawnRect(frame).width == 0) {
      error = outputShown + ": not written: the model draws nothing at this view";
    } else {
      const media::Picture picture = media::thumbnailOf(frame, dac, thumbnailSize);
      written = media::writeRgbPng(output, picture.width, picture.height, picture.rgb.data(), error);
    }
  });
  backend.keyAfterFrames(0);
  platform::setBackend(&backend);

  // Starts as the distance asked for; a difference after drawing is what the message below
  // reports.
  int32_t kept = still.distance;
  int64_t triangles = 0;
  view::drawStill(still, &kept, &triangles);
  platform::endConsoleLine();
  if (!written) {
    std::fprintf(stderr, "marshook-record: %s\n", error.c_str());
    return cli::kExitRunFailed;
  }
  if (kept != still.distance) {
    std::fprintf(stderr, "marshook-record: distance %d is outside what the model allows; drawn at %d\n",
                 still.distance, kept);
  }
  if (thumbnailSize > 0) return cli::kExitOk;  // a file manager's helper says nothing when it works
  // The triangle count, for a script that steps through the fill order.
  char step[64] = "";
  if (still.upTo != view::Viewer::kWholeFrame) {
    // The count is capped: 5000 asked of a frame with 1200 triangles reads "up to triangle 1200 of
    // 1200". Two 19-digit numbers need 60 bytes with the final null, so step holds them.
    std::snprintf(step, sizeof step, ", up to triangle %lld of %lld", static_cast<long long>(std::min(still.upTo, triangles)),
                  static_cast<long long>(triangles));
  }
  std::fprintf(stderr, "marshook-record: still at polar %d, azimuth %d, distance %d%s -> %s%s\n", still.polar,
               still.azimuth, kept, step, output == "-" ? "standard output" : outputShown.c_str(),
               cli::loadFailureNote().c_str());
  return cli::exitStatusOfRun(cli::kExitOk);
}

}  // namespace marshook::record
