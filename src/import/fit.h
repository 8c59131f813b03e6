#pragma once

// The importer's fitting stage on plain vertex and face lists, no I/O: weld,
// winding, centring and scaling, simplification and subdivision, rounding,
// and the search for a triangle count the smooth phases draw within their
// hard limits. Every input is accepted: faces naming vertices that do not
// exist or positions that are not finite are dropped and counted.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/model_check.h"
#include "import/count_words.h"
#include "math/vec3.h"

namespace marshook::import {

// One mesh as read, in its own units, node transforms applied.
struct Mesh {
  std::vector<std::array<double, 3>> positions;
  std::vector<std::array<uint32_t, 3>> triangles;
};

// One placement of a mesh in an instanced scene: the mesh's index and the
// transform from its own units to the scene's, row-major 3 x 4.
struct Instance {
  uint32_t mesh = 0;
  std::array<double, 12> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

// A signed axis of the source: 0, 1, 2 for x, y, z; sign +1 or -1.
struct UpAxis {
  int axis = 2;
  int sign = 1;
};

struct FitOptions {
  int64_t triangles = 0;       // the count to simplify to; 0: the largest within the hard limits
  bool merge = false;          // one object in all instead of one per mesh
  double creaseDegrees = -1;   // keep corners apart where faces meet more sharply; below 0: weld all
  UpAxis up;                   // the source's up, turned onto the model's +Z (the demo's screen up)
};

// One object of the model written.
struct FitObject {
  std::vector<Vec3> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
};

struct FitResult {
  bool ok = false;
  std::string failure;                // why, when not ok
  std::vector<FitObject> objects;
  std::vector<std::string> changes;   // one line per change made
  std::vector<std::string> warnings;  // quality margins missed
  int64_t triangles = 0;              // in the model written
  ModelMeasures measures;             // of the model written
};

FitResult fitMeshes(const std::vector<Mesh>& meshes, const FitOptions& options);

// A scene too large to expand into triangles: `meshes` in their own units,
// placed by `instances`.
FitResult fitInstances(const std::vector<Mesh>& meshes, const std::vector<Instance>& instances,
                       const FitOptions& options);

// The .3d1 text of the objects.
std::string modelText(const std::vector<FitObject>& objects);

}  // namespace marshook::import
