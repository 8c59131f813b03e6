#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

namespace marshook::gendata {

// The spinning model: a ring (torus) around the z axis whose faces are all
// of nearly one size, so that its face and vertex normals keep nearly one
// length whichever way it turns.
Mesh makeTour();

// Finer rings of the tour's size, to measure how the cost of a frame grows
// with the triangles: their faces are far smaller than the shading resolves,
// so they are for timing, not for looking at.
struct FineModel {
  const char* fileName;
  int32_t ringSteps;
  int32_t tubeSteps;
  int32_t objects;  // slices of the ring, one object each
};
std::vector<FineModel> fineModels();
std::vector<Mesh> makeFineTour(const FineModel& model);

}  // namespace marshook::gendata
