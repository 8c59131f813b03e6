/*
 * Repairs one object held in a Work: cleans, welds, creases, winds, thins or splits its faces in
 * place, then reads it into a new FitObject with integer coordinates. Faces name vertices by
 * index, and `positions` and `split` run in step, so a step that adds or drops vertices has to
 * change both. Order matters: weldByPosition clears `split` and so belongs before splitCreases,
 * and orient relies on faces without repeated corners, which cleanFaces provides.
 * facesShortOfNormals changes nothing; it predicts weak normals from the order of the faces, which
 * smallestFacesFirst sets.
 */
#include "import/mesh_repair.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <functional>
#include <map>
#include <queue>
#include <unordered_map>
#include <utility>

namespace marshook::import {
namespace {

// Splitting stops here: a mesh that needs more is far past what the fills
// can show, and the count fails its check instead of filling the memory.
constexpr size_t kMostSplitTriangles = size_t{1} << 21;

// A triangle's corners turned to start at its smallest index: the same face
// listed from another corner compares equal.
Triangle canonical(const Triangle& t) {
  // Only a rotation, so the winding survives: {5, 2, 7} becomes {2, 7, 5}, while its reverse {5,
  // 7, 2} becomes {2, 5, 7} and stays distinct.
  const int first = t[0] <= t[1] && t[0] <= t[2] ? 0 : (t[1] <= t[2] ? 1 : 2);
  return {t[first], t[(first + 1) % 3], t[(first + 2) % 3]};
}

// Each place has its own multiplier because xor ignores order: with a shared one, a face and its
// reverse would get the same hash.
struct TriangleHash {
  size_t operator()(const Triangle& t) const {
    return (size_t{t[0]} * 0x9E3779B97F4A7C15ull) ^ (size_t{t[1]} * 0xC2B2AE3D27D4EB4Full) ^ (size_t{t[2]} * 0x165667B19E3779F9ull);
  }
};

struct PointHash {
  size_t operator()(const Point& p) const {
    size_t h = 0;
    for (double c : p) h = h * 1000003 ^ std::hash<double>()(c);
    return h;
  }
};

}  // namespace

// Enters each face in a table under its canonical corners with its index, so that a later reverse
// can still strike out the earlier face. Faces are only marked in this pass and removed at the
// end, which keeps those indices valid. `twoSided` counts pairs: with dropBothOfPair one count
// stands for two faces gone.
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
  // `out` never runs ahead of `i`, so the list is packed in place, and the kept faces stay in
  // their order.
  size_t out = 0;
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (keep[i]) triangles[out++] = triangles[i];
  }
  triangles.resize(out);
  return cleaned;
}

// A vertex gets its new index at the first corner that names it; UINT32_MAX in `remap` means not
// met yet. `split` moves along with the position, or crease copies would lose their mark.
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


// Coordinates must match exactly; there is no tolerance. Faces whose corners come to share a
// vertex stay in the list with a repeated index until cleanFaces drops them.
void weldByPosition(Work& w) {
  std::unordered_map<Point, uint32_t, PointHash> index;
  std::vector<uint32_t> remap(w.positions.size());
  std::vector<Point> positions;
  for (size_t v = 0; v < w.positions.size(); ++v) {
    Point p = w.positions[v];
    // Adding 0.0 turns -0 into +0 and leaves other values alone, so the stored coordinate does not
    // depend on which zero came first.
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

// Expects an angle of 0 or more: the cosine ignores the sign, so -1 would act as 1 degree and not
// as "no creases". Returns the number of vertices added.
int64_t splitCreases(Work& w, double creaseDegrees) {
  const double minCos = std::cos(creaseDegrees * 3.14159265358979323846 / 180);
  std::vector<Point> normals(w.triangles.size());
  for (size_t f = 0; f < w.triangles.size(); ++f) {
    const Point n = faceNormal(w, w.triangles[f]);
    const double l = norm(n);
    // A face without area gets a zero normal, whose dot product with the others is 0. For creases
    // below 90 degrees that is under minCos, so such a face starts a group of its own.
    normals[f] = l > 0 ? Point{n[0] / l, n[1] / l, n[2] / l} : Point{0, 0, 0};
  }
  std::vector<std::vector<std::pair<uint32_t, int>>> corners(w.positions.size());
  for (size_t f = 0; f < w.triangles.size(); ++f) {
    for (int c = 0; c < 3; ++c) corners[w.triangles[f][c]].push_back({static_cast<uint32_t>(f), c});
  }
  int64_t added = 0;
  for (uint32_t v = 0; v < corners.size(); ++v) {
    // Faces are compared with a group's leader, not with its other members. With a crease of 30
    // degrees and normals at 0, 20 and 40 degrees, the second joins the first, but the third
    // starts a new group although it is only 20 from the second. The order of the faces therefore
    // affects the result.
    std::vector<uint32_t> leaders;  // the first face of each group
    std::vector<uint32_t> copies;   // the vertex of each group
    for (const auto& [f, c] : corners[v]) {
      size_t group = 0;
      while (group < leaders.size() && dot(normals[leaders[group]], normals[f]) < minCos) ++group;
      if (group == leaders.size()) {
        leaders.push_back(f);
        // The first group keeps the original vertex, so a vertex without a crease is left as it
        // was. Later groups get copies marked 1, 2 and so on, which stops roundToIntegers from
        // joining them again.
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


// Floods each shell across its shared edges, deciding per face whether it must flip to agree with
// the first one, then lets the signed volume decide whether the shell as a whole faces inward. The
// triangles stay untouched until the last loop, because `neighbour` is indexed by their corners as
// they stand.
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
      // The smaller index goes in the upper half, so both directions of an edge give one key and
      // sorting puts its faces side by side. The second value packs face and corner: 17 is corner
      // 2 of face 5.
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
    // `members` is the flood's queue as well as the shell's face list; it grows during the loop,
    // so the loop goes by index.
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
        // If f is not flipped and g also runs a to b, g must flip; if f is flipped, g already runs
        // the right way. A face reached earlier is only compared, not changed.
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
      // The flips were tentative: without a closed surface the volume cannot tell inside from
      // outside, so the winding is left alone.
      for (uint32_t f : members) flip[f] = false;
      continue;
    }
    ++result.closedShells;
    // Six times the signed volume, summed over tetrahedra from the origin to each face; wherever
    // the origin lies, the parts outside a closed shell cancel. For a tetrahedron with unit legs
    // from the origin, wound outward, three faces give 0 and the slanted one gives 1.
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
      // Turning the shell inverts each choice. With 2 of 12 faces marked, 10 are marked
      // afterwards; the smaller number, 2, counts as disagreement and the rest is covered by
      // shellsTurned.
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

// The simplifier reads float copies but returns indices into the existing vertices, so surviving
// positions keep their double values and their `split`.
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
  // The error limit of 1.0 is relative to the mesh's extent, so in practice the index count is
  // what ends the work.
  const size_t kept = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(),
                                       w.positions.size(), sizeof(float) * 3, static_cast<size_t>(target) * 3,
                                       1.0f, 0, nullptr);
  w.triangles.resize(kept / 3);
  for (size_t f = 0; f < kept / 3; ++f) w.triangles[f] = {out[3 * f], out[3 * f + 1], out[3 * f + 2]};
  // Vertices left without a face would otherwise count as merged in roundToIntegers.
  compact(w);
}

// Each round marks edges, makes their midpoints and rebuilds the faces. A face that is too large
// is at least halved: 5 times the limit becomes 2.5, 1.25, then 0.625 after three rounds. The
// triangle cap is tested only before a round, which can quadruple the count, so the result may
// pass it, and larger faces may remain.
int64_t subdivide(Work& w, double largestDoubledArea) {
  const int64_t before = static_cast<int64_t>(w.triangles.size());
  for (int round = 0; round < 64 && w.triangles.size() < kMostSplitTriangles; ++round) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;  // split edge -> its new vertex (or UINT32_MAX)
    for (const Triangle& t : w.triangles) {
      if (norm(faceNormal(w, t)) <= largestDoubledArea) continue;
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
      // The ends are sorted so that both faces of an edge find the same midpoint; marking an edge
      // again adds nothing.
      midpoints.emplace(std::make_pair(std::min(a, b), std::max(a, b)), UINT32_MAX);
    }
    if (midpoints.empty()) break;
    for (auto& [edge, mid] : midpoints) {
      mid = static_cast<uint32_t>(w.positions.size());
      const Point& a = w.positions[edge.first];
      const Point& b = w.positions[edge.second];
      w.positions.push_back({(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2});
      // Where a crease's two edges have ends marked 0, 0 and 1, 1, their midpoints get 0 and 1 and
      // stay apart in rounding.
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
        // With edges 2 and 0 split, r is 2, so a, b, c are corners 2, 0, 1 and the split edges are
        // ab and bc. Turning keeps the winding, and the new faces follow it.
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


Rounded roundToIntegers(const Work& w) {
  Rounded r;
  std::map<std::array<int64_t, 4>, uint32_t> index;
  std::vector<uint32_t> remap(w.positions.size());
  std::vector<Vec3> vertices;
  for (size_t v = 0; v < w.positions.size(); ++v) {
    // llround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3. The results have to fit
    // int32_t. With `split` in the key, crease copies at one point stay separate vertices.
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
  // Rounding can flatten a thin part until two faces lie back to back. Both go, since keeping one
  // would leave a face hanging on the solid.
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

}  // namespace marshook::import

namespace marshook::import {
namespace {

// The shortest vector in the triangle of the three normals: what the
// per-pixel fill interpolates between them.
double shortestBetween(const Point& a, const Point& b, const Point& c) {
  // Projected gradient steps on the barycentric simplex would do; the
  // closest point of a triangle to the origin has a closed form instead.
  const Point ab = sub(b, a), ac = sub(c, a), ap{-a[0], -a[1], -a[2]};
  // The tests ask in turn whether a corner, an edge or the inside of the triangle is nearest to
  // the origin. Three equal normals, as on a flat area, make d1 and d2 zero, and the first test
  // returns their length.
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return norm(a);
  const Point bp{-b[0], -b[1], -b[2]};
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return norm(b);
  auto along = [](const Point& p, const Point& d, double t) { return Point{p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2]}; };
  // vc, vb and va are the unscaled weights of c, b and a for the origin's projection onto the
  // plane; one below 0 puts that projection beyond the edge opposite its corner.
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return norm(along(a, ab, d1 / (d1 - d3)));
  const Point cp{-c[0], -c[1], -c[2]};
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return norm(c);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return norm(along(a, ac, d2 / (d2 - d6)));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    return norm(along(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
  }
  const double denom = 1 / (va + vb + vc);
  return norm(along(along(a, ab, vb * denom), ac, vc * denom));
}

}  // namespace

// Builds a normal per group at each vertex, then tests each face against its three. The normals
// keep their full length, twice the face's area, so the positions must already have their final
// scale and the faces their final order.
std::vector<uint32_t> facesShortOfNormals(const Work& w, double margin, double creaseDegrees) {
  // Per corner, the group of faces its normal comes from: the grouping of
  // splitCreases (each face joins the first group whose leader it meets
  // gently), or one group per vertex.
  const double minCos = creaseDegrees >= 0 ? std::cos(creaseDegrees * 3.14159265358979323846 / 180) : -2;
  std::vector<Point> unit(w.triangles.size());
  for (size_t f = 0; f < w.triangles.size(); ++f) {
    const Point n = faceNormal(w, w.triangles[f]);
    const double l = norm(n);
    unit[f] = l > 0 ? Point{n[0] / l, n[1] / l, n[2] / l} : Point{0, 0, 0};
  }
  std::vector<std::vector<uint32_t>> leaders(w.positions.size());
  std::vector<std::vector<Point>> sums(w.positions.size());
  std::vector<uint32_t> group(w.triangles.size() * 3);
  for (uint32_t f = 0; f < w.triangles.size(); ++f) {
    const Point n = faceNormal(w, w.triangles[f]);
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = w.triangles[f][c];
      // Without a crease angle minCos is -2, below any cosine, so each face joins group 0.
      size_t g = 0;
      while (g < leaders[v].size() && dot(unit[leaders[v][g]], unit[f]) < minCos) ++g;
      if (g == leaders[v].size()) {
        leaders[v].push_back(f);
        sums[v].push_back(n);
      } else {
        // The newest face counts half: lengths 8, 16 and 40 in one direction give 8, then 12, then
        // 26. A face without area halves what was there.
        Point& a = sums[v][g];
        a = {(a[0] + n[0]) / 2, (a[1] + n[1]) / 2, (a[2] + n[2]) / 2};
      }
      group[3 * f + c] = static_cast<uint32_t>(g);
    }
  }
  std::vector<uint32_t> bad;
  for (uint32_t f = 0; f < w.triangles.size(); ++f) {
    const Triangle& t = w.triangles[f];
    Point n[3];
    bool short_ = false;
    for (int c = 0; c < 3; ++c) {
      n[c] = sums[t[c]][group[3 * f + c]];
      short_ = short_ || norm(n[c]) < 16 * margin;
    }
    // Corners can pass while the space between them fails: with margin 1.5, three perpendicular
    // normals of length 60 clear the corner limit of 24, but the shortest vector between them is
    // about 34.6, under 36.
    if (short_ || shortestBetween(n[0], n[1], n[2]) < 24 * margin) bad.push_back(f);
  }
  return bad;
}

// The stable sort leaves faces of equal area in their previous order, so the outcome is
// repeatable. Face indices taken earlier from facesShortOfNormals no longer apply afterwards.
void smallestFacesFirst(Work& w) {
  std::vector<std::pair<double, Triangle>> order;
  order.reserve(w.triangles.size());
  for (const Triangle& t : w.triangles) order.push_back({norm(faceNormal(w, t)), t});
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t f = 0; f < order.size(); ++f) w.triangles[f] = order[f].second;
}

}  // namespace marshook::import
