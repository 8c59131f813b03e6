/*
 * Turns an object's pointer-linked faces into index arrays. Each corner pointer is checked and
 * becomes a vertex index, the corners are counted per vertex, the counts are summed into list
 * starts, and a second walk over the faces fills the lists. A bad link or a failed allocation
 * gives up with null, and the unique_ptr frees what was built.
 */
#include "model/lean_faces.h"

#include <new>

#include "model/model.h"

namespace marshook {
namespace {

// Index of `corner` in `array` of `count` elements, or -1.
int32_t indexIn(const Vec3* array, int32_t count, const Vec3* corner) {
  if (corner == nullptr || corner < array || corner >= array + count) return -1;
  return static_cast<int32_t>(corner - array);
}

template <typename T>
bool allocate(std::unique_ptr<T[]>& array, int64_t size) {
  // The trailing () zeroes the integers, which the counting below relies on; size 0 still gets one
  // element.
  array.reset(new (std::nothrow) T[size > 0 ? size : 1]());
  return array != nullptr;
}

}  // namespace

std::unique_ptr<LeanFaces> makeLeanFaces(const ModelObject& object) {
  const int32_t faces = object.faceCount;
  const int32_t vertices = object.vertexCount;
  auto lean = std::unique_ptr<LeanFaces>(new (std::nothrow) LeanFaces);
  if (lean == nullptr) return nullptr;
  lean->faceCount = faces;
  lean->vertexCount = vertices;
  const int64_t cornerSlots = int64_t{3} * faces;
  if (!allocate(lean->corners, cornerSlots) || !allocate(lean->incidenceStart, int64_t{vertices} + 1) ||
      !allocate(lean->incidence, cornerSlots) || !allocate(lean->faceNormals, int64_t{faces} + 1) ||
      !allocate(lean->drawBands, faces) || !allocate(lean->intensities, vertices)) {
    return nullptr;
  }
  for (int32_t f = 0; f < faces; ++f) {
    const Face& face = object.faces[f];
    for (int k = 0; k < 3; ++k) {
      const int32_t n = indexIn(object.objectVertices.get(), vertices, face.objectCorners[k]);
      // The four links of a corner name one vertex; anything else keeps the
      // pointers' own meaning.
      if (n < 0 || face.viewCorners[k] != &object.viewVertices[n] ||
          face.screenCorners[k] != &object.screenVertices[n] ||
          face.normalCorners[k] != &object.vertexNormals[n]) {
        return nullptr;
      }
      lean->corners[3 * f + k] = n;
      // Counted one place up, so that the sum below turns counts into starts.
      ++lean->incidenceStart[n + 1];
    }
  }
  // Faces (0, 1, 2) and (2, 1, 3) give 0 1 2 2 1, summed to 0 1 3 5 6.
  for (int32_t v = 0; v < vertices; ++v) lean->incidenceStart[v + 1] += lean->incidenceStart[v];
  // Filled in face order, so each vertex's list keeps it.
  std::unique_ptr<int32_t[]> next;
  if (!allocate(next, vertices)) return nullptr;
  // A separate copy, because filling advances these while incidenceStart must keep the starts.
  for (int32_t v = 0; v < vertices; ++v) next[v] = lean->incidenceStart[v];
  for (int32_t f = 0; f < faces; ++f) {
    for (int k = 0; k < 3; ++k) lean->incidence[next[lean->corners[3 * f + k]]++] = f;
  }
  return lean;
}

}  // namespace marshook
