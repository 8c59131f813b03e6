#pragma once

// The volume path: triangles of any kind (open, self-intersecting, many
// parts, parts far apart) rasterised into one level set, then meshed again
// as one closed surface of faces of about one voxel each. What cannot be
// fitted face by face comes out this way.

#include <memory>
#include <vector>

#include "import/mesh_repair.h"

namespace marshook::import {

class LevelSet {
 public:
  // `voxel` in the fitted units; the surface is meshed `offset` outside the
  // source's (a thickening that keeps parts thinner than a voxel).
  LevelSet(double voxel, double offset);
  ~LevelSet();
  LevelSet(const LevelSet&) = delete;
  LevelSet& operator=(const LevelSet&) = delete;

  // Adds triangles to the volume: a closed shell by what it encloses, an
  // open one as a sheet `offset` thick to each side. Memory grows with the
  // surface rasterised, not with the triangles given, so a scene can be fed
  // in batches.
  void add(const std::vector<Point>& positions, const std::vector<Triangle>& triangles, bool closed);

  // The surface, outward, cavities (inner walls no eye reaches) left out.
  Work mesh(double adaptivity) const;

  double voxel() const { return voxel_; }

 private:
  struct Grid;
  std::unique_ptr<Grid> grid_;
  double voxel_, offset_;
};

}  // namespace marshook::import
