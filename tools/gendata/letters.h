#pragma once

#include <string>
#include <vector>

#include "mesh.h"

namespace marshook::gendata {

struct Letter {
  std::string fileName;  // "m.3d1"
  std::string objectName;
  Mesh mesh;
};

// M, A, R, S, H, O and K as solid block letters, each centred on the origin,
// upright in the x-z plane with its face towards +y.
std::vector<Letter> makeLetters();

}  // namespace marshook::gendata
