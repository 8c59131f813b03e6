#include "fit.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <unordered_map>
#include <utility>

#include "model/model.h"

namespace marshook::import {

std::string modelText(const std::vector<FitObject>& objects);

namespace {

using Point = std::array<double, 3>;
using Triangle = std::array<uint32_t, 3>;

// The fitted model stays this far inside the demo's sphere, so that rounding
// to integers (at most 0.87 units) cannot carry a vertex out of it.
constexpr double kFitRadius = kSpinRadius - 1;
// Faces larger than this (twice their area, the length of their normal) are
// split: vertex normals, which average face normals, then stay well inside
// the per-pixel fill's table whatever the angle.
constexpr double kLargestDoubledArea = 1000;
// The search for a count starts no higher than this: at radius 160 no closed
// model keeps normals long enough with more triangles.
constexpr int64_t kSearchCeiling = 16384;
constexpr int64_t kSearchFloor = 16;
// Splitting stops here: a mesh that needs more is far past what the fills
// can show, and the count fails its check instead of filling the memory.
constexpr size_t kMostSplitTriangles = size_t{1} << 21;

std::string withCommas(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return (n < 0 ? "-" : "") + digits;
}


Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Point& a) { return std::sqrt(dot(a, a)); }

// One object while it is worked on. `split` tells the copies of one
// position apart that a crease keeps separate.
struct Work {
  std::vector<Point> positions;
  std::vector<uint32_t> split;
  std::vector<Triangle> triangles;
};

Point faceNormal(const Work& w, const Triangle& t) {
  return cross(sub(w.positions[t[1]], w.positions[t[0]]), sub(w.positions[t[2]], w.positions[t[0]]));
}

// A triangle's corners turned to start at its smallest index: the same face
// listed from another corner compares equal.
Triangle canonical(const Triangle& t) {
  const int first = t[0] <= t[1] && t[0] <= t[2] ? 0 : (t[1] <= t[2] ? 1 : 2);
  return {t[first], t[(first + 1) % 3], t[(first + 2) % 3]};
}

struct TriangleHash {
  size_t operator()(const Triangle& t) const {
    return (size_t{t[0]} * 0x9E3779B97F4A7C15ull) ^ (size_t{t[1]} * 0xC2B2AE3D27D4EB4Full) ^ (size_t{t[2]} * 0x165667B19E3779F9ull);
  }
};

struct Cleaned {
  int64_t collapsed = 0;
  int64_t duplicates = 0;
  int64_t twoSided = 0;
};

// Drops faces that name one vertex twice and repeated faces. A face and its
// reverse: `dropBothOfPair` removes both (a fin that rounding made, without
// which the solid stays closed), otherwise the second (a two-sided sheet
// becomes one-sided: its two sides' normals would cancel).
Cleaned cleanFaces(std::vector<Triangle>& triangles, bool dropBothOfPair) {
  Cleaned cleaned;
  std::unordered_map<Triangle, size_t, TriangleHash> seen;
  seen.reserve(triangles.size());
  std::vector<bool> keep(triangles.size(), true);
  for (size_t i = 0; i < triangles.size(); ++i) {
    const Triangle& t = triangles[i];
    if (t[0] == t[1] || t[1] == t[2] || t[2] == t[0]) {
      keep[i] = false;
      ++cleaned.collapsed;
      continue;
    }
    const Triangle key = canonical(t);
    if (seen.count(key) != 0) {
      keep[i] = false;
      ++cleaned.duplicates;
      continue;
    }
    const auto reverse = seen.find(canonical({t[0], t[2], t[1]}));
    if (reverse != seen.end() && keep[reverse->second]) {
      keep[i] = false;
      if (dropBothOfPair) keep[reverse->second] = false;
      ++cleaned.twoSided;
      continue;
    }
    seen.emplace(key, i);
  }
  size_t out = 0;
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (keep[i]) triangles[out++] = triangles[i];
  }
  triangles.resize(out);
  return cleaned;
}

// Keeps only the vertices that faces use, in the order first used.
void compact(Work& w) {
  std::vector<uint32_t> remap(w.positions.size(), UINT32_MAX);
  Work out;
  for (Triangle& t : w.triangles) {
    for (uint32_t& v : t) {
      if (remap[v] == UINT32_MAX) {
        remap[v] = static_cast<uint32_t>(out.positions.size());
        out.positions.push_back(w.positions[v]);
        out.split.push_back(w.split[v]);
      }
      v = remap[v];
    }
  }
  w.positions = std::move(out.positions);
  w.split = std::move(out.split);
}

struct PointHash {
  size_t operator()(const Point& p) const {
    size_t h = 0;
    for (double c : p) h = h * 1000003 ^ std::hash<double>()(c);
    return h;
  }
};

// One vertex per position (-0 and 0 alike).
void weldByPosition(Work& w) {
  std::unordered_map<Point, uint32_t, PointHash> index;
  std::vector<uint32_t> remap(w.positions.size());
  std::vector<Point> positions;
  for (size_t v = 0; v < w.positions.size(); ++v) {
    Point p = w.positions[v];
    for (double& c : p) c += 0.0;
    const auto [it, added] = index.emplace(p, static_cast<uint32_t>(positions.size()));
    if (added) positions.push_back(p);
    remap[v] = it->second;
  }
  for (Triangle& t : w.triangles) {
    for (uint32_t& v : t) v = remap[v];
  }
  w.positions = std::move(positions);
  w.split.assign(w.positions.size(), 0);
}

// Where faces meet more sharply than the crease angle, their shared vertex
// is split, one copy per group of faces that meet gently around it.
int64_t splitCreases(Work& w, double creaseDegrees) {
  const double minCos = std::cos(creaseDegrees * 3.14159265358979323846 / 180);
  std::vector<Point> normals(w.triangles.size());
  for (size_t f = 0; f < w.triangles.size(); ++f) {
    const Point n = faceNormal(w, w.triangles[f]);
    const double l = norm(n);
    normals[f] = l > 0 ? Point{n[0] / l, n[1] / l, n[2] / l} : Point{0, 0, 0};
  }
  std::vector<std::vector<std::pair<uint32_t, int>>> corners(w.positions.size());
  for (size_t f = 0; f < w.triangles.size(); ++f) {
    for (int c = 0; c < 3; ++c) corners[w.triangles[f][c]].push_back({static_cast<uint32_t>(f), c});
  }
  int64_t added = 0;
  for (uint32_t v = 0; v < corners.size(); ++v) {
    std::vector<uint32_t> leaders;  // the first face of each group
    std::vector<uint32_t> copies;   // the vertex of each group
    for (const auto& [f, c] : corners[v]) {
      size_t group = 0;
      while (group < leaders.size() && dot(normals[leaders[group]], normals[f]) < minCos) ++group;
      if (group == leaders.size()) {
        leaders.push_back(f);
        if (group == 0) {
          copies.push_back(v);
        } else {
          copies.push_back(static_cast<uint32_t>(w.positions.size()));
          w.positions.push_back(w.positions[v]);
          w.split.push_back(static_cast<uint32_t>(group));
          ++added;
        }
      }
      w.triangles[f][c] = copies[group];
    }
  }
  return added;
}

struct Winding {
  int64_t flippedToAgree = 0;  // faces turned to agree with their neighbours
  int64_t shellsTurned = 0;    // closed shells turned inside out
  int64_t closedShells = 0;
  int64_t openShells = 0;      // kept as they were
};

// Makes each closed shell (a connected set of faces where every edge has
// exactly two faces that can run it in opposite directions) consistently
// wound, and outward. Open shells keep their winding.
Winding orient(Work& w) {
  Winding result;
  const size_t faceCount = w.triangles.size();
  // Each corner's edge (to the next corner) with the one other face that has
  // it, or UINT32_MAX where the edge has one face or more than two.
  std::vector<std::pair<uint64_t, uint32_t>> edges;
  edges.reserve(faceCount * 3);
  for (uint32_t f = 0; f < faceCount; ++f) {
    for (int c = 0; c < 3; ++c) {
      const uint64_t a = w.triangles[f][c], b = w.triangles[f][(c + 1) % 3];
      edges.push_back({std::min(a, b) << 32 | std::max(a, b), 3 * f + static_cast<uint32_t>(c)});
    }
  }
  std::sort(edges.begin(), edges.end());
  std::vector<uint32_t> neighbour(faceCount * 3, UINT32_MAX);
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j].first == edges[i].first) ++j;
    if (j - i == 2) {
      neighbour[edges[i].second] = edges[i + 1].second / 3;
      neighbour[edges[i + 1].second] = edges[i].second / 3;
    }
    i = j;
  }
  auto runs = [&](uint32_t f, uint32_t a, uint32_t b) {
    const Triangle& t = w.triangles[f];
    for (int c = 0; c < 3; ++c) {
      if (t[c] == a && t[(c + 1) % 3] == b) return true;
    }
    return false;
  };
  std::vector<int> shell(faceCount, -1);
  std::vector<bool> flip(faceCount, false);
  for (uint32_t start = 0; start < faceCount; ++start) {
    if (shell[start] != -1) continue;
    const int id = static_cast<int>(result.closedShells + result.openShells);
    std::vector<uint32_t> members{start};
    shell[start] = id;
    bool closed = true;
    for (size_t k = 0; k < members.size(); ++k) {
      const uint32_t f = members[k];
      for (int c = 0; c < 3; ++c) {
        const uint32_t a = w.triangles[f][c], b = w.triangles[f][(c + 1) % 3];
        const uint32_t g = neighbour[3 * f + c];
        if (g == UINT32_MAX) {
          closed = false;
          continue;
        }
        // As f will be wound, it runs a to b (or b to a if flipped); g must
        // run the edge the other way.
        const bool gMustFlip = runs(g, a, b) != flip[f];
        if (shell[g] == -1) {
          shell[g] = id;
          flip[g] = gMustFlip;
          members.push_back(g);
        } else if (flip[g] != gMustFlip) {
          closed = false;  // not orientable, or a face shared oddly
        }
      }
    }
    if (!closed) {
      ++result.openShells;
      for (uint32_t f : members) flip[f] = false;
      continue;
    }
    ++result.closedShells;
    double volume6 = 0;
    for (uint32_t f : members) {
      const Triangle& t = w.triangles[f];
      const double v = dot(w.positions[t[0]], cross(w.positions[t[1]], w.positions[t[2]]));
      volume6 += flip[f] ? -v : v;
    }
    int64_t flipped = 0;
    for (uint32_t f : members) flipped += flip[f] ? 1 : 0;
    if (volume6 < 0) {
      ++result.shellsTurned;
      for (uint32_t f : members) flip[f] = !flip[f];
      flipped = static_cast<int64_t>(members.size()) - flipped;
      result.flippedToAgree += std::min(flipped, static_cast<int64_t>(members.size()) - flipped);
    } else {
      result.flippedToAgree += flipped;
    }
  }
  for (uint32_t f = 0; f < faceCount; ++f) {
    if (flip[f]) std::swap(w.triangles[f][1], w.triangles[f][2]);
  }
  return result;
}

// meshoptimizer's simplifier, to about `target` triangles.
void simplify(Work& w, int64_t target) {
  if (target >= static_cast<int64_t>(w.triangles.size())) return;
  std::vector<float> positions;
  positions.reserve(w.positions.size() * 3);
  for (const Point& p : w.positions) {
    for (double c : p) positions.push_back(static_cast<float>(c));
  }
  std::vector<uint32_t> indices;
  indices.reserve(w.triangles.size() * 3);
  for (const Triangle& t : w.triangles) indices.insert(indices.end(), t.begin(), t.end());
  std::vector<uint32_t> out(indices.size());
  const size_t kept = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(),
                                       w.positions.size(), sizeof(float) * 3, static_cast<size_t>(target) * 3,
                                       1.0f, 0, nullptr);
  w.triangles.resize(kept / 3);
  for (size_t f = 0; f < kept / 3; ++f) w.triangles[f] = {out[3 * f], out[3 * f + 1], out[3 * f + 2]};
  compact(w);
}

// Splits faces larger than the limit at the midpoint of their longest edge,
// and every face sharing a split edge with them, until none is larger; a
// closed solid stays closed (no vertex ends up inside another face's edge).
int64_t subdivide(Work& w) {
  const int64_t before = static_cast<int64_t>(w.triangles.size());
  for (int round = 0; round < 64 && w.triangles.size() < kMostSplitTriangles; ++round) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;  // split edge -> its new vertex (or UINT32_MAX)
    for (const Triangle& t : w.triangles) {
      if (norm(faceNormal(w, t)) <= kLargestDoubledArea) continue;
      int longest = 0;
      double best = -1;
      for (int c = 0; c < 3; ++c) {
        const Point e = sub(w.positions[t[(c + 1) % 3]], w.positions[t[c]]);
        if (dot(e, e) > best) {
          best = dot(e, e);
          longest = c;
        }
      }
      const uint32_t a = t[longest], b = t[(longest + 1) % 3];
      midpoints.emplace(std::make_pair(std::min(a, b), std::max(a, b)), UINT32_MAX);
    }
    if (midpoints.empty()) break;
    for (auto& [edge, mid] : midpoints) {
      mid = static_cast<uint32_t>(w.positions.size());
      const Point& a = w.positions[edge.first];
      const Point& b = w.positions[edge.second];
      w.positions.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
      w.split.push_back(std::max(w.split[edge.first], w.split[edge.second]));
    }
    std::vector<Triangle> out;
    for (const Triangle& t : w.triangles) {
      uint32_t m[3];  // midpoint of edge c (corner c to c + 1), or UINT32_MAX
      int marked = 0;
      for (int c = 0; c < 3; ++c) {
        const uint32_t a = t[c], b = t[(c + 1) % 3];
        const auto it = midpoints.find({std::min(a, b), std::max(a, b)});
        m[c] = it == midpoints.end() ? UINT32_MAX : it->second;
        marked += m[c] != UINT32_MAX;
      }
      if (marked == 0) {
        out.push_back(t);
      } else if (marked == 3) {
        out.push_back({t[0], m[0], m[2]});
        out.push_back({m[0], t[1], m[1]});
        out.push_back({m[2], m[1], t[2]});
        out.push_back({m[0], m[1], m[2]});
      } else {
        // Turn the face so that its first edge is split and, with two split
        // edges, the second one too.
        int r = 0;
        while (!(m[r] != UINT32_MAX && (marked == 1 || m[(r + 1) % 3] != UINT32_MAX))) ++r;
        const uint32_t a = t[r], b = t[(r + 1) % 3], c = t[(r + 2) % 3];
        const uint32_t mab = m[r], mbc = m[(r + 1) % 3];
        if (marked == 1) {
          out.push_back({a, mab, c});
          out.push_back({mab, b, c});
        } else {
          out.push_back({a, mab, c});
          out.push_back({mab, b, mbc});
          out.push_back({mab, mbc, c});
        }
      }
    }
    w.triangles = std::move(out);
  }
  return static_cast<int64_t>(w.triangles.size()) - before;
}

struct Rounded {
  FitObject object;
  int64_t merged = 0;     // vertices that rounded onto another
  Cleaned cleaned;
};

// Integer coordinates; vertices that round to one point (and are not kept
// apart by a crease) become one, and the faces that collapse go.
Rounded roundToIntegers(const Work& w) {
  Rounded r;
  std::map<std::array<int64_t, 4>, uint32_t> index;
  std::vector<uint32_t> remap(w.positions.size());
  std::vector<Vec3> vertices;
  for (size_t v = 0; v < w.positions.size(); ++v) {
    const std::array<int64_t, 4> key{std::llround(w.positions[v][0]), std::llround(w.positions[v][1]),
                                     std::llround(w.positions[v][2]), w.split[v]};
    const auto [it, added] = index.emplace(key, static_cast<uint32_t>(vertices.size()));
    if (added) {
      vertices.push_back({static_cast<int32_t>(key[0]), static_cast<int32_t>(key[1]), static_cast<int32_t>(key[2])});
    } else {
      ++r.merged;
    }
    remap[v] = it->second;
  }
  std::vector<Triangle> triangles = w.triangles;
  for (Triangle& t : triangles) {
    for (uint32_t& v : t) v = remap[v];
  }
  r.cleaned = cleanFaces(triangles, true);
  std::vector<uint32_t> used(vertices.size(), UINT32_MAX);
  for (const Triangle& t : triangles) {
    std::array<int32_t, 3> out;
    for (int c = 0; c < 3; ++c) {
      if (used[t[c]] == UINT32_MAX) {
        used[t[c]] = static_cast<uint32_t>(r.object.vertices.size());
        r.object.vertices.push_back(vertices[t[c]]);
      }
      out[c] = static_cast<int32_t>(used[t[c]]);
    }
    r.object.triangles.push_back(out);
  }
  // Vertices that no face uses any more were merged away too.
  r.merged = static_cast<int64_t>(w.positions.size()) - static_cast<int64_t>(r.object.vertices.size());
  return r;
}

ModelMeasures measureObjects(const std::vector<FitObject>& objects) {
  Model model("import", modelText(objects));
  return measureModel(model, true);
}

// One try at a triangle count: the fitted model and what it took.
struct Candidate {
  std::vector<FitObject> objects;
  int64_t simplifiedTo = 0;
  int64_t subdivided = 0;  // faces added
  int64_t merged = 0;
  Cleaned cleaned;
  int64_t triangles = 0;
  ModelMeasures measures;
};

// Measured up to the first angle pair that breaks a limit: a count that
// passes is measured at every pair.
Candidate tryCount(const std::vector<Work>& objects, int64_t target) {
  Candidate c;
  int64_t total = 0;
  double totalArea = 0;
  std::vector<double> areas;
  for (const Work& w : objects) {
    total += static_cast<int64_t>(w.triangles.size());
    double area = 0;
    for (const Triangle& t : w.triangles) area += norm(faceNormal(w, t));
    areas.push_back(area);
    totalArea += area;
  }
  for (size_t o = 0; o < objects.size(); ++o) {
    Work w = objects[o];
    if (target < total) {
      // Each object gets a share of the count by its area, so that faces
      // come out of one size across objects.
      const double fraction = totalArea > 0 ? areas[o] / totalArea : 1.0 / static_cast<double>(objects.size());
      const int64_t share = std::max<int64_t>(4, std::llround(static_cast<double>(target) * fraction));
      simplify(w, share);
    }
    c.simplifiedTo += static_cast<int64_t>(w.triangles.size());
    c.subdivided += subdivide(w);
    Rounded r = roundToIntegers(w);
    c.merged += r.merged;
    c.cleaned.collapsed += r.cleaned.collapsed;
    c.cleaned.duplicates += r.cleaned.duplicates;
    c.cleaned.twoSided += r.cleaned.twoSided;
    c.triangles += static_cast<int64_t>(r.object.triangles.size());
    if (!r.object.triangles.empty()) c.objects.push_back(std::move(r.object));
  }
  c.measures = measureObjects(c.objects);
  return c;
}

bool passes(const Candidate& c) { return !c.objects.empty() && c.measures.hardBreaks.empty(); }

// Why a candidate does not pass, to follow "the model": its first break of a
// hard limit, or, with none, that rounding to integers left it no face.
std::string whyNot(const Candidate& c) {
  if (c.measures.hardBreaks.empty()) return "the model keeps no face once rounded to integers";
  return describeBreak(c.measures.hardBreaks.front());
}

}  // namespace

std::string plural(int64_t n, const char* one, const char* many) {
  return withCommas(n) + " " + (n == 1 ? one : many);
}

std::string modelText(const std::vector<FitObject>& objects) {
  std::string text = std::to_string(objects.size()) + "\n";
  char line[96];
  for (size_t o = 0; o < objects.size(); ++o) {
    const FitObject& object = objects[o];
    std::snprintf(line, sizeof line, "object%zu vertices %zu\nfaces %zu\npoints\n", o + 1, object.vertices.size(),
                  object.triangles.size());
    text += line;
    for (size_t v = 0; v < object.vertices.size(); ++v) {
      const Vec3& p = object.vertices[v];
      std::snprintf(line, sizeof line, "%zu : %d %d %d\n", v, p.x, p.y, p.z);
      text += line;
    }
    text += "polygons\n";
    for (size_t f = 0; f < object.triangles.size(); ++f) {
      const auto& t = object.triangles[f];
      std::snprintf(line, sizeof line, "%zu : 3 0 %d %d %d 0\n", f, t[0], t[1], t[2]);
      text += line;
    }
  }
  return text;
}

FitResult fitMeshes(const std::vector<Mesh>& meshes, const FitOptions& options) {
  FitResult result;
  auto change = [&](const std::string& line) { result.changes.push_back(line); };

  // Faces that name no vertex, or a position that is not finite, go first.
  std::vector<Work> objects;
  int64_t badFaces = 0, emptyMeshes = 0;
  for (const Mesh& mesh : meshes) {
    if (objects.empty() || !options.merge) objects.emplace_back();
    Work& w = objects.back();
    const uint32_t offset = static_cast<uint32_t>(w.positions.size());
    for (const Point& p : mesh.positions) w.positions.push_back(p);
    int64_t kept = 0;
    for (const Triangle& t : mesh.triangles) {
      bool good = true;
      for (uint32_t v : t) {
        good = good && v < mesh.positions.size() && std::isfinite(mesh.positions[v][0]) &&
               std::isfinite(mesh.positions[v][1]) && std::isfinite(mesh.positions[v][2]) &&
               std::abs(mesh.positions[v][0]) < 1e30 && std::abs(mesh.positions[v][1]) < 1e30 &&
               std::abs(mesh.positions[v][2]) < 1e30;
      }
      if (!good) {
        ++badFaces;
        continue;
      }
      w.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
      ++kept;
    }
    if (kept == 0) ++emptyMeshes;
    w.split.assign(w.positions.size(), 0);
  }
  if (badFaces > 0) change("dropped " + plural(badFaces, "face", "faces") + " naming a missing vertex or one not finite or beyond 1e30");
  if (options.merge && meshes.size() > 1) change("merged " + plural(int64_t(meshes.size()), "mesh", "meshes") + " into one object");

  // Weld, clean, orient, then split at creases.
  int64_t corners = 0, welded = 0, splits = 0;
  Cleaned cleaned;
  Winding winding;
  for (Work& w : objects) {
    corners += static_cast<int64_t>(w.triangles.size()) * 3;
    weldByPosition(w);
    const Cleaned c = cleanFaces(w.triangles, false);
    cleaned.collapsed += c.collapsed;
    cleaned.duplicates += c.duplicates;
    cleaned.twoSided += c.twoSided;
    compact(w);
    welded += static_cast<int64_t>(w.positions.size());
    const Winding o = orient(w);
    winding.flippedToAgree += o.flippedToAgree;
    winding.shellsTurned += o.shellsTurned;
    winding.closedShells += o.closedShells;
    winding.openShells += o.openShells;
    if (options.creaseDegrees >= 0) splits += splitCreases(w, options.creaseDegrees);
  }
  objects.erase(std::remove_if(objects.begin(), objects.end(), [](const Work& w) { return w.triangles.empty(); }),
                objects.end());
  if (emptyMeshes > 0 && !options.merge) {
    change("left out " + plural(emptyMeshes, "mesh", "meshes") + " without triangles");
  }
  if (objects.empty()) {
    result.failure = "no triangles to import";
    return result;
  }
  change("welded " + plural(corners, "corner", "corners") + " into " + plural(welded, "vertex", "vertices") +
         " at distinct positions");
  if (cleaned.collapsed > 0) change("removed " + plural(cleaned.collapsed, "face", "faces") + " without three distinct corners");
  if (cleaned.duplicates > 0) change("removed " + plural(cleaned.duplicates, "repeated face", "repeated faces"));
  if (cleaned.twoSided > 0) {
    change("kept one side of " + plural(cleaned.twoSided, "two-sided face", "two-sided faces"));
  }
  if (winding.flippedToAgree > 0) {
    change("turned " + plural(winding.flippedToAgree, "face", "faces") + " to agree with their neighbours");
  }
  if (winding.shellsTurned > 0) {
    change("turned " + plural(winding.shellsTurned, "inside-out shell", "inside-out shells") + " outward");
  }
  if (winding.openShells > 0) {
    change("kept the winding of " + plural(winding.openShells, "open shell", "open shells") +
           " (not closed, so no outside to face)");
  }
  if (splits > 0) {
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%g", options.creaseDegrees);
    change("kept " + plural(splits, "vertex", "vertices") + " apart where faces meet at more than " + degrees +
           " degrees");
  }

  // Centre on the box around every vertex and scale into the sphere.
  Point lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const Work& w : objects) {
    for (const Point& p : w.positions) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  }
  const Point centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  double radius = 0;
  for (const Work& w : objects) {
    for (const Point& p : w.positions) {
      // hypot: the squares of a tiny mesh's coordinates would underflow.
      const Point d = sub(p, centre);
      radius = std::max(radius, std::hypot(std::hypot(d[0], d[1]), d[2]));
    }
  }
  if (!(radius > 0) || !std::isfinite(radius)) {
    result.failure = "every vertex is at one point";
    return result;
  }
  const double scale = kFitRadius / radius;
  if (!std::isfinite(scale) || !std::isfinite(scale * radius)) {
    result.failure = "the mesh is too small to scale up (it spans " + std::to_string(radius) + " units)";
    return result;
  }
  for (Work& w : objects) {
    for (Point& p : w.positions) {
      const Point d = sub(p, centre);
      p = {d[0] * scale, d[1] * scale, d[2] * scale};
    }
  }
  char line[160];
  std::snprintf(line, sizeof line, "centred (moved by %g, %g, %g) and scaled by %g into radius %d",
                0.0 - centre[0], 0.0 - centre[1], 0.0 - centre[2], scale, kSpinRadius);
  change(line);

  int64_t total = 0;
  for (const Work& w : objects) total += static_cast<int64_t>(w.triangles.size());

  Candidate chosen;
  if (options.triangles > 0) {
    chosen = tryCount(objects, options.triangles);
    if (!passes(chosen)) {
      result.failure = "at " + withCommas(chosen.triangles) + " triangles: " + whyNot(chosen) +
                       "; leave out --triangles for the largest count that passes";
      return result;
    }
  } else {
    // The largest count that passes: the full count first, then halving
    // down to a pass and bisecting between it and the nearest failure.
    std::vector<Work> base = objects;
    int64_t baseCount = total;
    if (baseCount > kSearchCeiling) {
      for (Work& w : base) {
        simplify(w, std::max<int64_t>(4, kSearchCeiling * static_cast<int64_t>(w.triangles.size()) / total));
      }
      baseCount = 0;
      for (const Work& w : base) baseCount += static_cast<int64_t>(w.triangles.size());
    }
    Candidate best;
    bool found = false;
    Candidate first = tryCount(base, baseCount);
    if (passes(first)) {
      best = std::move(first);
      found = true;
    } else {
      Candidate smallestFailure = std::move(first);
      int64_t failing = baseCount;
      int64_t passing = 0;
      while (!found && failing / 2 >= kSearchFloor) {
        Candidate c = tryCount(base, failing / 2);
        if (passes(c)) {
          passing = failing / 2;
          best = std::move(c);
          found = true;
        } else {
          failing /= 2;
          smallestFailure = std::move(c);
        }
      }
      if (!found) {
        result.failure = "no triangle count passes the hard limits: at " + withCommas(smallestFailure.triangles) +
                         " triangles, " + whyNot(smallestFailure);
        return result;
      }
      while (failing - passing > std::max<int64_t>(1, failing / 64)) {
        const int64_t middle = (passing + failing) / 2;
        Candidate c = tryCount(base, middle);
        if (passes(c)) {
          passing = middle;
          if (c.triangles > best.triangles) best = std::move(c);
        } else {
          failing = middle;
        }
      }
    }
    // A count that passes was measured at every angle pair: its figures are
    // complete for the report.
    chosen = std::move(best);
  }

  if (chosen.simplifiedTo < total) {
    change("simplified " + plural(total, "triangle", "triangles") + " to " + withCommas(chosen.simplifiedTo) +
           (options.triangles > 0 ? " (as asked)" : " (the largest count within the hard limits)"));
  } else if (options.triangles > total) {
    change("kept all " + plural(total, "triangle", "triangles") + " (fewer than the " +
           withCommas(options.triangles) + " asked for)");
  }
  if (chosen.subdivided > 0) {
    change("split faces too large for the smooth fills into " + plural(chosen.subdivided, "more face", "more faces"));
  }
  if (chosen.merged > 0 || chosen.cleaned.collapsed + chosen.cleaned.twoSided > 0) {
    change("rounded to integers: " + plural(chosen.merged, "vertex", "vertices") + " merged, " +
           plural(chosen.cleaned.collapsed + 2 * chosen.cleaned.twoSided + chosen.cleaned.duplicates, "face", "faces") +
           " collapsed");
  }
  result.ok = true;
  result.objects = std::move(chosen.objects);
  result.triangles = chosen.triangles;
  result.measures = chosen.measures;
  result.warnings = qualityShortfalls(result.measures);
  return result;
}

}  // namespace marshook::import
