#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "math/vec3.h"

namespace marshook::gendata {

// A closed solid of triangles, each wound so that its cross product points
// out of the solid.
struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<std::array<int32_t, 3>> triangles;
};

// The .3d1 text of a one-object model.
std::string modelText(const std::string& objectName, const Mesh& mesh);
// The same for several objects, named objectName-0, objectName-1, ...
std::string modelText(const std::string& objectName, const std::vector<Mesh>& objects);

// A flat figure in the x-z plane: integer points and polygons over them,
// each convex or at least star-shaped from one of its points, that meet edge
// to edge, with no point lying inside another polygon's edge.
struct Outline {
  struct Point {
    int32_t x = 0;
    int32_t z = 0;
  };
  std::vector<Point> points;
  std::vector<std::vector<int32_t>> polygons;

  int32_t add(int32_t x, int32_t z);
};

// The figure as a solid slab from y = -depth / 2 to depth - depth / 2, its
// face towards +y. Aborts with a message when a polygon does not fan into
// triangles of one orientation.
Mesh extrude(const Outline& outline, int32_t depth);

}  // namespace marshook::gendata
