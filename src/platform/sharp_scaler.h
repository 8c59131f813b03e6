#pragma once

#include <cstdint>
#include <vector>

#include "display/surface.h"
#include "platform/window.h"

namespace marshook::platform {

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
  void setLayout(const WindowBackend::Layout& layout);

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
