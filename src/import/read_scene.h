#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/fit.h"
#include "model/model.h"

namespace marshook::import {

// The triangles of every mesh in a file, in the scene's own units with the
// node transforms applied: one Mesh per placement of a mesh in the scene.
// What the renderer cannot show (materials, normals, texture coordinates,
// cameras, lights) is not read.
struct Scene {
  std::vector<Mesh> meshes;
  int64_t points = 0;      // dropped
  int64_t lines = 0;       // dropped
  int64_t polygons = 0;    // faces of four corners or more, triangulated
  int64_t fromPolygons = 0;  // the triangles they became
  std::string format;      // what read it: "assimp" or "3d1"
  // Set instead of `meshes` when the expanded scene would pass the cap on
  // triangles: the meshes in their own units and every placement of them.
  std::vector<Mesh> instancedMeshes;
  std::vector<Instance> instances;
  bool hasDeclaredUp = false;  // the file says which way is up
  UpAxis declaredUp;
  // One line each for what the read left out or did not expand.
  std::vector<std::string> notes;
};

// Reads `path` through the demo's loader for a .3d1 file, or else through
// assimp in a child process held to memory, stack, CPU and wall-clock
// limits, so that a file that crashes, hangs or floods the library costs
// one line: false with `error` set ("cannot read: ...", "the mesh reader
// crashed (segmentation fault)"); the caller names the file.
bool readScene(const std::string& path, Scene& scene, std::string& error);

// The objects of a loaded model as meshes of the scene, quadrilaterals as
// two triangles (counted in scene.polygons).
void addModelMeshes(const Model& model, Scene& scene);

}  // namespace marshook::import
