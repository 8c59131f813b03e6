#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "math/vec3.h"
#include "model/lean_faces.h"

namespace marshook {

// One polygon. Its corners are reached through pointers into the four
// vertex arrays of its own object; entry c of each array names the same vertex.
struct Face {
  int32_t cornerCount = 0;  // 3, or 4 for a four-cornered face
  int32_t attributeA = 0;
  // Entry 3 stays null for a three-cornered face.
  Vec3* objectCorners[4] = {};
  Vec3* viewCorners[4] = {};
  Vec3* screenCorners[4] = {};
  Vec3* normalCorners[4] = {};
  Vec3 normal;  // rewritten by every smooth-shaded pass
  int32_t attributeB = 0;
};

// A list of vertices and the faces that name them. The four vertex arrays
// hold vertexCount + 1 elements each: the last is a spare that stays zero.
struct ModelObject {
  int32_t faceCount = 0;
  int32_t vertexCount = 0;
  std::unique_ptr<Face[]> faces;
  std::unique_ptr<Vec3[]> objectVertices;  // as read; never changed
  std::unique_ptr<Vec3[]> viewVertices;    // placed by every pass
  std::unique_ptr<Vec3[]> screenVertices;  // x: screen x, z: screen y, y: marker
  std::unique_ptr<Vec3[]> vertexNormals;   // x doubles as the marker
  // The faces as indices and arrays for the passes' loops; set by the
  // loader, null for an object put together by hand.
  std::unique_ptr<LeanFaces> lean;
};

// One .3d1 file. `objects` has room for objectCount + 1 records; the last
// is never filled. A file that cannot be read leaves the model empty
// (objectCount 0) after one line on stderr.
class Model {
 public:
  int32_t objectCount = 0;
  std::unique_ptr<ModelObject[]> objects;

  explicit Model(const char* fileName);
  // The same from a file's text already in memory; error lines name
  // `fileName`.
  Model(const char* fileName, std::string_view text);

 private:
  void build(const char* fileName, const std::string_view* text);
};

}  // namespace marshook
