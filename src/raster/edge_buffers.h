#pragma once

#include <cstdint>

#include "display/surface.h"
#include "math/vec3.h"

namespace marshook {

// Marks an edge-buffer row that no edge has crossed yet.
constexpr int32_t EDGE_EMPTY = -32000;

constexpr int kEdgeRows = kScreenHeight;

// Per-row scratch shared by the three fills, indexed by screen row y from
// -100 to 99 (each points at element 100 of its 200-entry store).
extern int32_t* const edgeLeftX;
extern int32_t* const edgeRightX;
extern int32_t* const edgeLeftDepth;
extern int32_t* const edgeRightDepth;
extern int32_t* const edgeLeftShade;
extern int32_t* const edgeRightShade;

// The normal-interpolated fill's per-row normals, element y + 100 for row y.
extern Vec3 edgeLeftNormal[kEdgeRows];
extern Vec3 edgeRightNormal[kEdgeRows];

}  // namespace marshook
