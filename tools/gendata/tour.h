#pragma once

#include "mesh.h"

namespace marshook::gendata {

// The spinning model: a ring (torus) around the z axis whose faces are all
// of nearly one size, so that its face and vertex normals keep nearly one
// length whichever way it turns.
Mesh makeTour();

}  // namespace marshook::gendata
