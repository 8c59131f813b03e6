#include "import/surface_remesh.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModAspectRatioT.hh>
#include <OpenMesh/Tools/Decimater/ModEdgeLengthT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <OpenMesh/Tools/Smoother/JacobiLaplaceSmootherT.hh>

#include <algorithm>

namespace marshook::import {
namespace {

struct Traits : OpenMesh::DefaultTraits {
  using Point = OpenMesh::Vec3d;
  using Normal = OpenMesh::Vec3d;
};
using TriMesh = OpenMesh::TriMesh_ArrayKernelT<Traits>;

// False when a face cannot be added (the mesh is not a manifold there).
bool toMesh(const Work& w, TriMesh& mesh) {
  std::vector<TriMesh::VertexHandle> handles;
  handles.reserve(w.positions.size());
  for (const Point& p : w.positions) handles.push_back(mesh.add_vertex({p[0], p[1], p[2]}));
  for (const Triangle& t : w.triangles) {
    if (!mesh.add_face(handles[t[0]], handles[t[1]], handles[t[2]]).is_valid()) return false;
  }
  return true;
}

Work fromMesh(const TriMesh& mesh) {
  Work w;
  std::vector<uint32_t> index(mesh.n_vertices(), UINT32_MAX);
  for (const auto f : mesh.faces()) {
    if (mesh.has_face_status() && mesh.status(f).deleted()) continue;
    Triangle t;
    int c = 0;
    for (const auto v : mesh.fv_range(f)) {
      uint32_t& i = index[v.idx()];
      if (i == UINT32_MAX) {
        i = static_cast<uint32_t>(w.positions.size());
        const auto& p = mesh.point(v);
        w.positions.push_back({p[0], p[1], p[2]});
      }
      if (c < 3) t[c++] = i;
    }
    w.triangles.push_back(t);
  }
  w.split.assign(w.positions.size(), 0);
  return w;
}

}  // namespace

namespace {

// Quadric error orders the collapses; the other modules refuse a collapse
// that would leave a sliver or turn a face's normal far: slivers and sudden
// turns are what break the fills' normals.
bool decimateTo(TriMesh& mesh, size_t target) {
  mesh.request_face_normals();
  mesh.update_face_normals();
  OpenMesh::Decimater::DecimaterT<TriMesh> decimater(mesh);
  OpenMesh::Decimater::ModQuadricT<TriMesh>::Handle quadric;
  OpenMesh::Decimater::ModAspectRatioT<TriMesh>::Handle aspect;
  OpenMesh::Decimater::ModNormalFlippingT<TriMesh>::Handle flipping;
  decimater.add(quadric);
  decimater.add(aspect);
  decimater.add(flipping);
  decimater.module(quadric).unset_max_err();
  decimater.module(aspect).set_aspect_ratio(4.0f);
  decimater.module(aspect).set_binary(true);
  decimater.module(flipping).set_max_normal_deviation(30.0);
  if (!decimater.initialize()) return false;
  decimater.decimate_to_faces(0, target);
  mesh.garbage_collection();
  return true;
}

}  // namespace

bool decimateInSteps(const Work& w, const std::vector<int64_t>& targets,
                     const std::function<void(int64_t target, Work&& reduced)>& each) {
  Work current = w;
  std::vector<int64_t> order = targets;
  std::sort(order.rbegin(), order.rend());
  for (int64_t target : order) {
    // A decimater of its own for each step: one run on to a second count
    // overshoots it.
    if (target < static_cast<int64_t>(current.triangles.size())) {
      TriMesh mesh;
      if (!toMesh(current, mesh) || !decimateTo(mesh, static_cast<size_t>(target))) return false;
      current = fromMesh(mesh);
    }
    each(target, Work(current));
  }
  return true;
}

void collapseShortEdges(Work& w, double shortest) {
  TriMesh mesh;
  if (!toMesh(w, mesh)) return;
  mesh.request_face_normals();
  mesh.update_face_normals();
  OpenMesh::Decimater::DecimaterT<TriMesh> decimater(mesh);
  OpenMesh::Decimater::ModEdgeLengthT<TriMesh>::Handle length;
  OpenMesh::Decimater::ModNormalFlippingT<TriMesh>::Handle flipping;
  decimater.add(length);
  decimater.add(flipping);
  decimater.module(length).set_edge_length(static_cast<float>(shortest));
  decimater.module(flipping).set_max_normal_deviation(45.0);
  if (!decimater.initialize()) return;
  decimater.decimate(0);
  mesh.garbage_collection();
  w = fromMesh(mesh);
}

void relax(Work& w, int iterations) {
  TriMesh mesh;
  if (!toMesh(w, mesh)) return;
  mesh.request_vertex_normals();
  mesh.request_face_normals();
  mesh.update_normals();
  OpenMesh::Smoother::JacobiLaplaceSmootherT<TriMesh> smoother(mesh);
  // Along the surface only, so the outline stays; boundaries stay put.
  smoother.initialize(OpenMesh::Smoother::SmootherT<TriMesh>::Tangential,
                      OpenMesh::Smoother::SmootherT<TriMesh>::C1);
  smoother.smooth(static_cast<unsigned>(iterations));
  Work out = fromMesh(mesh);
  w.positions = std::move(out.positions);
  w.triangles = std::move(out.triangles);
  w.split = std::move(out.split);
}

}  // namespace marshook::import
