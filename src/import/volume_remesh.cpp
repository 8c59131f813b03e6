#include "import/volume_remesh.h"

#include <openvdb/openvdb.h>
#include <openvdb/tools/Composite.h>
#include <openvdb/tools/MeshToVolume.h>
#include <openvdb/tools/ValueTransformer.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace marshook::import {

struct LevelSet::Grid {
  openvdb::FloatGrid::Ptr grid;
  openvdb::math::Transform::Ptr transform;
  float band = 3;  // in voxels, each side
};

LevelSet::LevelSet(double voxel, double offset) : grid_(new Grid), voxel_(voxel), offset_(offset) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { openvdb::initialize(); });
  grid_->transform = openvdb::math::Transform::createLinearTransform(voxel);
  // The band reaches past the offset surface, so that meshing it finds the
  // sign change everywhere.
  grid_->band = static_cast<float>(std::ceil(offset / voxel) + 3);
}

LevelSet::~LevelSet() = default;

void LevelSet::add(const std::vector<Point>& positions, const std::vector<Triangle>& triangles, bool closed) {
  if (triangles.empty()) return;
  std::vector<openvdb::Vec3s> points;
  points.reserve(positions.size());
  for (const Point& p : positions) points.emplace_back(float(p[0]), float(p[1]), float(p[2]));
  std::vector<openvdb::Vec3I> faces;
  faces.reserve(triangles.size());
  for (const Triangle& t : triangles) faces.emplace_back(t[0], t[1], t[2]);
  openvdb::FloatGrid::Ptr part;
  if (closed) {
    part = openvdb::tools::meshToLevelSet<openvdb::FloatGrid>(*grid_->transform, points, faces, grid_->band);
  } else {
    // A sheet: the distance to it, less the offset, so that its two sides
    // stand `offset` apart from it (and the mesher's offset adds as much).
    part = openvdb::tools::meshToUnsignedDistanceField<openvdb::FloatGrid>(*grid_->transform, points, faces, {},
                                                                          grid_->band);
    const float shift = static_cast<float>(std::max(offset_, 0.5 * voxel_));
    openvdb::tools::foreach(part->beginValueAll(), [shift](const openvdb::FloatGrid::ValueAllIter& it) {
      it.setValue(*it - shift);
    });
    part->setGridClass(openvdb::GRID_LEVEL_SET);
  }
  if (!grid_->grid) {
    grid_->grid = part;
  } else {
    openvdb::tools::csgUnion(*grid_->grid, *part);
  }
}

Work LevelSet::mesh(double adaptivity) const {
  Work w;
  if (!grid_->grid) return w;
  std::vector<openvdb::Vec3s> points;
  std::vector<openvdb::Vec3I> triangles;
  std::vector<openvdb::Vec4I> quads;
  openvdb::tools::volumeToMesh(*grid_->grid, points, triangles, quads, offset_, adaptivity);
  w.positions.reserve(points.size());
  for (const auto& p : points) w.positions.push_back({p[0], p[1], p[2]});
  // The mesher winds its faces the other way round from ours.
  for (const auto& t : triangles) w.triangles.push_back({t[0], t[2], t[1]});
  for (const auto& q : quads) {
    // Split along the shorter diagonal: the two halves come out closer to
    // the same size and shape.
    const double d02 = norm(sub(w.positions[q[0]], w.positions[q[2]]));
    const double d13 = norm(sub(w.positions[q[1]], w.positions[q[3]]));
    if (d02 <= d13) {
      w.triangles.push_back({q[0], q[2], q[1]});
      w.triangles.push_back({q[0], q[3], q[2]});
    } else {
      w.triangles.push_back({q[0], q[3], q[1]});
      w.triangles.push_back({q[1], q[3], q[2]});
    }
  }
  w.split.assign(w.positions.size(), 0);
  return w;
}

}  // namespace marshook::import
