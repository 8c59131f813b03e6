#pragma once

// A frame as a file manager shows it in place of a file's icon: the
// picture as the screen showed it, 4:3, its longer side the size asked for.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dac.h"

namespace marshook::media {

// The sizes a thumbnailer is asked for run from 128 to 1024; a few other
// values serve the tests and the curious.
constexpr int kSmallestThumbnail = 16;
constexpr int kLargestThumbnail = 2048;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, rows from the top
};

// A part of the frame, in frame pixels.
struct FrameRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The smallest rectangle that holds every pixel not of colour 0 (the
// cleared background); width 0 when the frame is empty.
FrameRect drawnRect(const uint8_t* frame);

// `drawn` with a margin, widened to the 4:3 of the screen (a frame pixel is
// 1.2 times as tall as wide) and at least `minWidth` frame pixels across,
// inside the frame.
FrameRect framingOf(const FrameRect& drawn, int minWidth);

// size x size * 3 / 4. From 320 across up, the whole frame in whole-pixel
// steps, then stretched smoothly, as the window shows it; below, the model
// framed with a margin and filtered down by area, so that a small picture
// shows the model rather than the black around it.
Picture thumbnailOf(const uint8_t* frame, const platform::Dac& dac, int size);

}  // namespace marshook::media
