#pragma once

#include <cstdint>

#include "display/surface.h"
#include "math/vec3.h"

namespace marshook {

// Marks an edge-buffer row that no edge has crossed yet.
constexpr int32_t EDGE_EMPTY = -32000;

constexpr int kEdgeRows = kScreenHeight;

// One per-row array, indexed by screen row y from -100 to 99.
struct EdgeRowArray {
  int32_t rows[kEdgeRows];

  int32_t& operator[](int32_t y) { return rows[y + 100]; }
};

// Per-row scratch of the fills' literal two stages: the scan functions
// record into them, then the spans are read back. Nothing is kept in them
// from one fill to the next (each resets the x rows it reads) and no pixel
// depends on what a fill leaves there, so a fill that spans its rows as it
// walks its edges does not write them at all. One set per thread, as
// several threads may draw at once.
extern thread_local constinit EdgeRowArray edgeLeftX;
extern thread_local constinit EdgeRowArray edgeRightX;
extern thread_local constinit EdgeRowArray edgeLeftDepth;
extern thread_local constinit EdgeRowArray edgeRightDepth;
extern thread_local constinit EdgeRowArray edgeLeftShade;
extern thread_local constinit EdgeRowArray edgeRightShade;

// The normal-interpolated fill's per-row normals, element y + 100 for row y.
extern thread_local constinit Vec3 edgeLeftNormal[kEdgeRows];
extern thread_local constinit Vec3 edgeRightNormal[kEdgeRows];

}  // namespace marshook
