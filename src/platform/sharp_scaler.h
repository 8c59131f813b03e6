#pragma once

#include <cstdint>
#include <vector>

#include "platform/frame.h"

namespace marshook::platform {

// Where a frame goes in a drawable of a given size (in pixels): scaled by
// whole numbers per axis first, then stretched smoothly into the largest 4:3
// rectangle that fits, centred. The window's layout, and the recorder's
// when it bakes the screen's aspect into a video.
struct SharpLayout {
  int scaleX, scaleY;       // the sharp, whole-number step
  int x, y, width, height;  // the final 4:3 rectangle
};
SharpLayout sharpLayoutFor(int drawableWidth, int drawableHeight);

// The same picture as the whole-number nearest-neighbour step followed by the
// linear stretch, drawn by the processor for windows without a graphics card:
// each output pixel blends at most two source pixels along each axis, so
// there is no intermediate image, and every output row that lies inside one
// source row is a copy of that row, stretched once.
class SharpScaler {
 public:
  // One output column or row: the source pixels it blends.
  struct Tap {
    int first, second;  // source pixels
    uint32_t weight;    // of the second, 0 to 255
  };

  // Builds the per-column and per-row tables: on a change of size only.
  // The next scale() then writes every row.
  void setLayout(const SharpLayout& layout);

  // Writes layout.width x layout.height ARGB pixels from the 320 x 200
  // frame; pitch is in bytes. Only the output rows that show a changed
  // source row are written, except right after setLayout(): out must still
  // hold what the last call wrote everywhere else.
  void scale(const uint32_t* frame, const bool (&changedRows)[kScreenHeight], uint8_t* out, int pitch);

 private:
  const uint32_t* stretchedRow(const uint32_t* frame, int row);

  std::vector<Tap> rows_;
  // The columns split in two: every column's first source pixel, then the
  // few that blend in a second one.
  std::vector<int> columnFirst_;
  std::vector<Tap> blendedColumns_;  // first: the output column
  std::vector<uint32_t> rowCache_[2];  // rows of even and odd index, stretched
  int cachedRow_[2] = {-1, -1};
  bool redrawAll_ = true;
};

}  // namespace marshook::platform
