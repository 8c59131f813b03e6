#include "mesh.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace marshook::gendata {
namespace {

int64_t turn2d(const Outline::Point& a, const Outline::Point& b, const Outline::Point& c) {
  return static_cast<int64_t>(b.x - a.x) * (c.z - a.z) -
         static_cast<int64_t>(b.z - a.z) * (c.x - a.x);
}

[[noreturn]] void badOutline(const char* what, size_t polygon) {
  std::fprintf(stderr, "marshook-gendata: outline polygon %zu: %s\n", polygon, what);
  std::exit(1);
}

}  // namespace

namespace {

void appendObject(std::string& text, const std::string& objectName, const Mesh& mesh) {
  text += objectName + " vertices " + std::to_string(mesh.vertices.size()) + "\n";
  text += "faces " + std::to_string(mesh.triangles.size()) + "\n";
  text += "points\n";
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vec3& v = mesh.vertices[i];
    text += std::to_string(i) + " : " + std::to_string(v.x) + " " + std::to_string(v.y) + " " +
            std::to_string(v.z) + "\n";
  }
  text += "polygons\n";
  for (size_t j = 0; j < mesh.triangles.size(); ++j) {
    const auto& t = mesh.triangles[j];
    text += std::to_string(j) + " : 3 0 " + std::to_string(t[0]) + " " + std::to_string(t[1]) +
            " " + std::to_string(t[2]) + " 0\n";
  }
}

}  // namespace

std::string modelText(const std::string& objectName, const Mesh& mesh) {
  std::string text = "1\n";
  appendObject(text, objectName, mesh);
  return text;
}

std::string modelText(const std::string& objectName, const std::vector<Mesh>& objects) {
  std::string text = std::to_string(objects.size()) + "\n";
  for (size_t k = 0; k < objects.size(); ++k) {
    appendObject(text, objectName + "-" + std::to_string(k), objects[k]);
  }
  return text;
}

int32_t Outline::add(int32_t x, int32_t z) {
  points.push_back({x, z});
  return static_cast<int32_t>(points.size() - 1);
}

Mesh extrude(const Outline& outline, int32_t depth) {
  // Front triangles, clockwise in x-z as seen from +y: with x to the right
  // and z up that is the winding whose cross product points to +y.
  //
  // The flat shade lights a face from its first corner. Each polygon fans
  // out from its point nearest the middle (the nearest that gives a clean
  // fan), so that all its triangles share that first corner and one shade,
  // and the first corners of a side stay close together: a flat side then
  // shows nearly one shade instead of a patchwork.
  auto distance = [&](int32_t i) {
    const auto& p = outline.points[i];
    return static_cast<int64_t>(p.x) * p.x + static_cast<int64_t>(p.z) * p.z;
  };
  std::vector<std::array<int32_t, 3>> front;
  for (size_t p = 0; p < outline.polygons.size(); ++p) {
    std::vector<int32_t> poly = outline.polygons[p];
    const size_t count = poly.size();
    if (count < 3) badOutline("fewer than three points", p);
    int64_t area = 0;
    for (size_t i = 1; i + 1 < count; ++i) {
      area += turn2d(outline.points[poly[0]], outline.points[poly[i]], outline.points[poly[i + 1]]);
    }
    if (area > 0) std::reverse(poly.begin(), poly.end());
    std::vector<size_t> starts(count);
    for (size_t i = 0; i < count; ++i) starts[i] = i;
    std::stable_sort(starts.begin(), starts.end(),
                     [&](size_t a, size_t b) { return distance(poly[a]) < distance(poly[b]); });
    bool fanned = false;
    for (size_t start : starts) {
      auto at = [&](size_t i) { return poly[(start + i) % count]; };
      bool clean = true;
      for (size_t i = 1; i + 1 < count && clean; ++i) {
        clean = turn2d(outline.points[at(0)], outline.points[at(i)], outline.points[at(i + 1)]) < 0;
      }
      if (!clean) continue;
      for (size_t i = 1; i + 1 < count; ++i) front.push_back({at(0), at(i), at(i + 1)});
      fanned = true;
      break;
    }
    if (!fanned) badOutline("does not fan into clockwise triangles", p);
  }

  // Every edge used once is on the rim: there the slab gets a side wall.
  std::map<std::pair<int32_t, int32_t>, int> edgeUses;
  for (const auto& t : front) {
    for (int c = 0; c < 3; ++c) ++edgeUses[{t[c], t[(c + 1) % 3]}];
  }

  const int32_t n = static_cast<int32_t>(outline.points.size());
  const int32_t yFront = depth - depth / 2;
  const int32_t yBack = -(depth / 2);
  Mesh mesh;
  for (const auto& pt : outline.points) mesh.vertices.push_back({pt.x, yFront, pt.z});
  for (const auto& pt : outline.points) mesh.vertices.push_back({pt.x, yBack, pt.z});

  for (const auto& t : front) mesh.triangles.push_back(t);
  // The back in mirror, from the same first corner.
  for (const auto& t : front) mesh.triangles.push_back({t[0] + n, t[2] + n, t[1] + n});
  for (const auto& t : front) {
    for (int c = 0; c < 3; ++c) {
      const int32_t a = t[c];
      const int32_t b = t[(c + 1) % 3];
      if (edgeUses.count({b, a}) != 0) continue;
      // The front holds a -> b, so the wall runs b -> a along the front edge.
      mesh.triangles.push_back({b, a, a + n});
      mesh.triangles.push_back({b, a + n, b + n});
    }
  }
  return mesh;
}

}  // namespace marshook::gendata
