#pragma once

// The outline a model keeps: its three orthographic silhouettes, along x,
// y and z, drawn into square masks after the same normalisation (the box's
// centre at the middle, the farthest point at the edge), and compared by
// intersection over union pooled over the three, so that a flat model's
// edge-on view weighs little.

#include <array>
#include <cstdint>
#include <vector>

#include "import/mesh_repair.h"

namespace marshook::import {

// The centre of the box around the points and the distance from it to the
// farthest of them.
struct Frame {
  Point centre{0, 0, 0};
  double radius = 1;
};
Frame frameAround(const std::vector<Point>& points);

class Silhouettes {
 public:
  Silhouettes(int size, const Frame& frame);
  void add(const std::vector<Point>& positions, const std::vector<Triangle>& triangles);
  // Pooled intersection over union, 0 to 1; 1 for two empty sets of masks.
  double overlap(const Silhouettes& other) const;

 private:
  int size_;
  Frame frame_;
  std::array<std::vector<uint8_t>, 3> masks_;
};

}  // namespace marshook::import
