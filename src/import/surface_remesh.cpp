#include "import/surface_remesh.h"

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Core/System/omstream.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModAspectRatioT.hh>
#include <OpenMesh/Tools/Decimater/ModEdgeLengthT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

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
  // A face that cannot be added is answered by the return value: the
  // library's own line about it would reach the importer's stderr.
  omerr().disable();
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

size_t collapseWhere(Work& w, const std::function<std::vector<uint32_t>(const Work&)>& bad, int rounds) {
  std::vector<uint32_t> faces = bad(w);
  for (int round = 0; round < rounds && !faces.empty(); ++round) {
    TriMesh mesh;
    if (!toMesh(w, mesh)) break;
    mesh.request_vertex_status();
    mesh.request_edge_status();
    mesh.request_face_status();
    mesh.request_face_normals();
    mesh.update_face_normals();
    // One collapse per neighbourhood a round: a face whose vertex moved is
    // measured again before it is touched.
    std::vector<bool> touched(mesh.n_vertices(), false);
    size_t collapsed = 0;
    for (uint32_t f : faces) {
      const auto fh = mesh.face_handle(static_cast<int>(f));
      if (mesh.status(fh).deleted()) continue;
      TriMesh::HalfedgeHandle shortest;
      double best = 1e300;
      bool free = true;
      for (const auto h : mesh.fh_range(fh)) {
        free = free && !touched[mesh.from_vertex_handle(h).idx()];
        const double l = mesh.calc_edge_sqr_length(h);
        if (l < best) {
          best = l;
          shortest = h;
        }
      }
      if (!free || !shortest.is_valid()) continue;
      // Into the midpoint, whichever way round the collapse is allowed.
      for (const auto h : {shortest, mesh.opposite_halfedge_handle(shortest)}) {
        if (!mesh.is_collapse_ok(h)) continue;
        const auto from = mesh.from_vertex_handle(h), to = mesh.to_vertex_handle(h);
        const TriMesh::Point mid = (mesh.point(from) + mesh.point(to)) * 0.5;
        // No face around either end may turn over on the way.
        bool flips = false;
        for (const auto v : {from, to}) {
          for (const auto g : mesh.vf_range(v)) {
            TriMesh::Point p[3];
            int c = 0;
            bool gone = false;
            for (const auto u : mesh.fv_range(g)) {
              gone = gone || (v == from ? u == to : u == from);
              p[c++] = (u == from || u == to) ? mid : mesh.point(u);
            }
            if (gone) continue;
            const TriMesh::Normal n = OpenMesh::cross(p[1] - p[0], p[2] - p[0]);
            if (OpenMesh::dot(n, mesh.normal(g)) <= 0) flips = true;
          }
        }
        if (flips) continue;
        for (const auto u : mesh.vv_range(from)) touched[u.idx()] = true;
        for (const auto u : mesh.vv_range(to)) touched[u.idx()] = true;
        touched[from.idx()] = touched[to.idx()] = true;
        mesh.collapse(h);
        mesh.set_point(to, mid);
        ++collapsed;
        break;
      }
    }
    if (collapsed == 0) break;
    mesh.garbage_collection();
    w = fromMesh(mesh);
    smallestFacesFirst(w);
    faces = bad(w);
  }
  return faces.size();
}

}  // namespace marshook::import
