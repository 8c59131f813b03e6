#pragma once

// Meshes of the kinds people have, made here (no third-party mesh comes
// in): each in units and an up of its own (+z), as a modelling, CAD or
// scanning program would write it.

#include <string>
#include <vector>

#include "import/fit.h"

namespace marshook::import::fixtures {

struct Fixture {
  std::string name;
  std::vector<Mesh> meshes;        // one per part
  std::vector<Instance> instances;  // when set, `meshes` are placed by these
};

// The table of kinds: a thin figurine, a spider, an assembly with bolts, an
// open scan with holes, a CAD part, a flat polygon with a hole, an
// instanced scene, and (with `millionTriangles` above 0) one mesh of that
// many triangles or a little more.
std::vector<Fixture> fixtureTable(int64_t millionTriangles);

// The fixture's triangles with every instance placed: what the scene looks
// like expanded.
std::vector<Mesh> expanded(const Fixture& fixture);

// As an OBJ file (+z up, one object per mesh), for other importers.
std::string objText(const Fixture& fixture);

}  // namespace marshook::import::fixtures
