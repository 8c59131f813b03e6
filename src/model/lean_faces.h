#pragma once

#include <cstdint>
#include <memory>

#include "math/vec3.h"

namespace marshook {

struct ModelObject;

// An object's faces in the form the smooth pass's loops read: corner indices
// packed three to a face and per-face and per-vertex working arrays, instead
// of 152-byte face records reached through pointers. Derived once by the
// loader from the faces' corner links, which never change after loading.
struct LeanFaces {
  int32_t faceCount = 0;
  int32_t vertexCount = 0;
  // Vertex indices of corners 0, 1, 2 of face f at 3f, 3f + 1, 3f + 2.
  std::unique_ptr<int32_t[]> corners;
  // The corners naming vertex v, in face order and corner order, are
  // incidence[incidenceStart[v]] up to incidence[incidenceStart[v + 1]],
  // each entry a face index: a vertex normal's running average can be
  // folded vertex by vertex, in the order the face loop would build it.
  std::unique_ptr<int32_t[]> incidenceStart;  // vertexCount + 1
  std::unique_ptr<int32_t[]> incidence;       // 3 * faceCount
  // Per-frame working storage, allocated here so a pass allocates nothing.
  std::unique_ptr<Vec3[]> faceNormals;       // faceCount + 1: a spare, as the vertex arrays
  std::unique_ptr<uint32_t[]> drawBands;     // faceCount: row bands the face covers, 0 if none
  std::unique_ptr<int32_t[]> intensities;    // vertexCount: Gouraud intensity per vertex
};

// The lean form of the object's faces, or null when a face's corners 0 to 2
// do not all point into the object's own four arrays at one index, or memory
// is short: the passes then take the corner pointers as they are.
std::unique_ptr<LeanFaces> makeLeanFaces(const ModelObject& object);

}  // namespace marshook
