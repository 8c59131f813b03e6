#pragma once

#include <cstdint>

#include "geometry/placement.h"
#include "model/model.h"
#include "raster/row_bands.h"

namespace marshook {

// Every band a face can be in, fine or not, a bit each.
constexpr uint32_t kAllBands = (uint64_t{1} << kMostRowBands) - 1;

// The smooth pass's per-vertex and per-face stages over an object's lean
// faces, many items a vector. Each takes items begin, begin + 1, ... in
// whole vectors and returns the first it left undone, for the scalar loops
// to finish: begin itself where there are no vectors. Every value is the
// scalar loops' own, bit for bit.

#if MARSHOOK_SIMD
// Places vertices and projects those a face names, each screen vertex as
// {x, 0, y}; a vertex no face names gets its marker in y and keeps its x and
// z. `scale` multiplies view x and z before the division by depth.
int32_t placeAndProjectVectors(ModelObject& object, const Placement& placement, int32_t scale,
                               int32_t begin, int32_t end);

// Face normals into the lean faces' faceNormals, and the bands of each face:
// none for a back face; for a front one kAllBands, or with `drawnOnly` the
// bands of 1 << bandShift rows its fill draws pixels in.
int32_t faceNormalsVectors(ModelObject& object, int32_t begin, int32_t end, bool drawnOnly,
                           int32_t bandShift);

// The vertex normals of vertices a face names, each folded from its faces'
// normals in face order.
int32_t foldNormalsVectors(ModelObject& object, int32_t begin, int32_t end);

// The Gouraud intensities of vertices a face names, from their vertex
// normals.
int32_t intensitiesVectors(ModelObject& object, int32_t begin, int32_t end, const Vec3& light);
#else
inline int32_t placeAndProjectVectors(ModelObject&, const Placement&, int32_t, int32_t begin,
                                      int32_t) {
  return begin;
}
inline int32_t faceNormalsVectors(ModelObject&, int32_t begin, int32_t, bool, int32_t) {
  return begin;
}
inline int32_t foldNormalsVectors(ModelObject&, int32_t begin, int32_t) { return begin; }
inline int32_t intensitiesVectors(ModelObject&, int32_t begin, int32_t, const Vec3&) {
  return begin;
}
#endif

}  // namespace marshook
