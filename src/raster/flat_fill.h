#pragma once

#include <cstdint>

#include "math/vec3.h"

namespace marshook {

// Records one edge's row crossings (x, depth) into the edge buffers.
void scanFlatEdge(int32_t x0, int32_t y0, int32_t depth0, int32_t x1, int32_t y1, int32_t depth1);

// Fills the polygon of corners 0 to lastCorner in one colour against zBuffer.
void fillFlatPolygon(Vec3* const* screenCorners, Vec3* const* viewCorners, int32_t lastCorner,
                     int32_t colour);

}  // namespace marshook
