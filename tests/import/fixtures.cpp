/*
 * Builds the test meshes from formulas and small tables of coordinates, so repeated calls give the
 * same geometry. Helpers make closed pieces (ellipsoids, tubes, boxes) as indexed triangles, and
 * the fixture functions join these or lay out vertices of their own. fixtureTable collects the
 * results. A fixture either holds its parts ready placed or holds meshes with a list of
 * placements; expanded turns both into plain meshes, and objText writes its text from that
 * expansion. No state is shared between calls. The tests pick some fixtures out by name and by
 * place in the table, so both matter.
 */
#include "fixtures.h"

#include <cmath>
#include <cstdio>

namespace marshook::import::fixtures {
namespace {

constexpr double kPi = 3.14159265358979323846;
using P = std::array<double, 3>;

// A UV ellipsoid about `c`, wound outward.
Mesh ellipsoid(P c, P r, int around, int rings) {
  // Vertex 0 is the +z pole, then come rings - 1 rings of `around` vertices, and the other pole is
  // last. That gives 2 * around * (rings - 1) triangles: 24 around and 16 rings make 362 vertices
  // and 720 triangles. It needs at least 2 rings.
  Mesh m;
  m.positions.push_back({c[0], c[1], c[2] + r[2]});
  for (int i = 1; i < rings; ++i) {
    const double t = kPi * i / rings;
    for (int j = 0; j < around; ++j) {
      const double p = 2 * kPi * j / around;
      m.positions.push_back(
          {c[0] + r[0] * std::sin(t) * std::cos(p), c[1] + r[1] * std::sin(t) * std::sin(p), c[2] + r[2] * std::cos(t)});
    }
  }
  m.positions.push_back({c[0], c[1], c[2] - r[2]});
  const uint32_t last = static_cast<uint32_t>(m.positions.size() - 1);
  // Rings count from 1 because the pole holds index 0. The modulo joins the last column to the
  // first, so the seam shares its vertices and the surface stays closed.
  auto at = [&](int i, int j) { return static_cast<uint32_t>(1 + (i - 1) * around + (j % around)); };
  for (int j = 0; j < around; ++j) m.triangles.push_back({0, at(1, j), at(1, j + 1)});
  for (int i = 1; i + 1 < rings; ++i) {
    for (int j = 0; j < around; ++j) {
      m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  for (int j = 0; j < around; ++j) m.triangles.push_back({at(rings - 1, j), last, at(rings - 1, j + 1)});
  return m;
}

// A closed tube of radius r along the points, capped at both ends.
Mesh tube(const std::vector<P>& path, double r, int sides) {
  Mesh m;
  // Each path point gets a ring across the line between its two neighbours, so a bend is mitred;
  // an end point uses its one neighbour. The path needs two or more points and those neighbours
  // must differ, or the division by l is by zero.
  for (size_t i = 0; i < path.size(); ++i) {
    const P& a = path[i == 0 ? 0 : i - 1];
    const P& b = path[i + 1 < path.size() ? i + 1 : i];
    P d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Both candidates are perpendicular to d. The first shrinks to nothing as d nears the z axis,
    // so steep directions take the second: for d = (0, 0, 1) it gives (0, -1, 0).
    for (double& x : d) x /= l;
    // Any vector across the direction, then the third by a cross product.
    P u = std::abs(d[2]) < 0.9 ? P{-d[1], d[0], 0} : P{0, -d[2], d[1]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) x /= ul;
    const P v{d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    for (int j = 0; j < sides; ++j) {
      const double a2 = 2 * kPi * j / sides;
      const double cs = std::cos(a2) * r, sn = std::sin(a2) * r;
      m.positions.push_back({path[i][0] + cs * u[0] + sn * v[0], path[i][1] + cs * u[1] + sn * v[1],
                             path[i][2] + cs * u[2] + sn * v[2]});
    }
  }
  const uint32_t n = static_cast<uint32_t>(path.size()), s = static_cast<uint32_t>(sides);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    for (uint32_t j = 0; j < s; ++j) {
      // Here a and b lie on ring i, with d and c above them on ring i + 1. As u, v and the
      // direction are right-handed, this order winds the sides outward.
      const uint32_t a = i * s + j, b = i * s + (j + 1) % s, c = (i + 1) * s + (j + 1) % s, d = (i + 1) * s + j;
      m.triangles.push_back({a, b, c});
      m.triangles.push_back({a, c, d});
    }
  }
  // The caps fan from two added centres over the rim vertices the sides already use, which closes
  // the tube without a seam. They face opposite ways, so the first runs round its rim in reverse.
  const uint32_t first = static_cast<uint32_t>(m.positions.size());
  m.positions.push_back(path.front());
  m.positions.push_back(path.back());
  for (uint32_t j = 0; j < s; ++j) {
    m.triangles.push_back({first, (j + 1) % s, j});
    m.triangles.push_back({first + 1, (n - 1) * s + j, (n - 1) * s + (j + 1) % s});
  }
  return m;
}

Mesh box(P lo, P hi) {
  Mesh m;
  // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Vertex 5 is therefore
  // high x, low y, high z. The triangle table relies on this numbering and winds outward only
  // while lo is below hi on each axis.
  for (int k = 0; k < 8; ++k) m.positions.push_back({k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]});
  m.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                 {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return m;
}

void append(Mesh& to, const Mesh& m) {
  // Taken before the insert, since it is the offset that moves m's indices past the vertices
  // already there. Nothing is welded, so the pieces remain separate shells within one mesh.
  const uint32_t first = static_cast<uint32_t>(to.positions.size());
  to.positions.insert(to.positions.end(), m.positions.begin(), m.positions.end());
  for (const auto& t : m.triangles) to.triangles.push_back({t[0] + first, t[1] + first, t[2] + first});
}

// A figure 180 tall, its limbs 7 across: one mesh of overlapping closed
// pieces, as sculpted figurines often are.
Fixture figurine() {
  Mesh m = ellipsoid({0, 0, 110}, {22, 14, 35}, 24, 16);
  append(m, ellipsoid({0, 0, 163}, {12, 12, 14}, 20, 12));
  // Only the path is mirrored, not the finished tube, so both sides keep their outward winding.
  for (double side : {-1.0, 1.0}) {
    append(m, tube({{side * 10, 0, 80}, {side * 14, 2, 40}, {side * 16, 0, 0}}, 3.6, 10));
    append(m, tube({{side * 20, 0, 135}, {side * 38, 3, 110}, {side * 48, 5, 82}}, 3.2, 10));
  }
  return {"thin figurine", {m}, {}};
}

// A body, six thin legs bent at the knee and two small eyes: nine parts.
Fixture spider() {
  // The fixture table test exempts this name from its face count, so a new name has to be changed
  // there too.
  Fixture f{"spider", {}, {}};
  f.meshes.push_back(ellipsoid({0, 0, 30}, {30, 22, 16}, 32, 20));
  for (int leg = 0; leg < 6; ++leg) {
    const double side = leg < 3 ? -1 : 1;
    // Legs 0 to 2 are on one side and 3 to 5 on the other, at y = -16, 0 and 16. The growing
    // factors below splay them, so a leg at 16 has its knee at 25.6 and its foot at 35.2.
    const double y = (leg % 3 - 1) * 16.0;
    f.meshes.push_back(tube({{side * 20, y, 30}, {side * 55, y * 1.6, 52}, {side * 85, y * 2.2, 0}}, 3.2, 8));
  }
  for (double side : {-1.0, 1.0}) f.meshes.push_back(ellipsoid({side * 7, 22, 36}, {1.6, 1.6, 1.6}, 10, 6));
  return f;
}

// Plates and posts held by 24 small bolts: 30 parts of a machine.
Fixture assembly() {
  Fixture f{"assembly", {}, {}};
  f.meshes.push_back(box({-100, -60, 0}, {100, 60, 8}));
  f.meshes.push_back(box({-100, -60, 92}, {100, 60, 100}));
  for (double x : {-90.0, 80.0}) {
    for (double y : {-50.0, 40.0}) f.meshes.push_back(box({x, y, 8}, {x + 10, y + 10, 92}));
  }
  for (int k = 0; k < 24; ++k) {
    const double x = -92 + (k % 12) * 16.7, y = k < 12 ? -55.0 : 55.0;
    // Each bolt starts 1 below the top plate's surface at z = 100 and stands 3 above it, so it
    // overlaps the plate instead of just touching it.
    f.meshes.push_back(tube({{x, y, 99}, {x, y, 103}}, 2.2, 6));
  }
  return f;
}

// A height field as a scanner leaves it: one open sheet, noisy, with holes
// where the scan saw nothing.
Fixture scan() {
  Mesh m;
  const int n = 90;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const double x = i * 2.0 - n, y = j * 2.0 - n;
      // The second term stands in for noise but depends only on i and j, so the sheet is the same
      // on each run.
      const double z = 25 * std::sin(x / 23) * std::cos(y / 31) + 0.4 * std::sin(i * 12.9898 + j * 78.233);
      m.positions.push_back({x, y, z});
    }
  }
  auto hole = [](int i, int j) {
    // Each row is a centre in grid cells and a radius in cells. Skipped cells leave their vertices
    // in the mesh, some of them used by no triangle.
    const int holes[3][3] = {{20, 30, 6}, {60, 55, 9}, {35, 70, 4}};
    for (const auto& h : holes) {
      if ((i - h[0]) * (i - h[0]) + (j - h[1]) * (j - h[1]) < h[2] * h[2]) return true;
    }
    return false;
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (hole(i, j)) continue;
      // A row holds n + 1 = 91 vertices, so a + 91 is the same column one row on.
      const uint32_t a = i * (n + 1) + j, b = a + 1, c = a + n + 2, d = a + n + 1;
      m.triangles.push_back({a, d, c});
      m.triangles.push_back({a, c, b});
    }
  }
  return {"open scan with holes", {m}, {}};
}

// An L-shaped bracket with a chamfered end, tessellated as CAD programs
// do: flat faces in few long triangles, sharp edges, nothing shared
// between faces.
Fixture cadPart() {
  // The profile in x-z, counter-clockwise, extruded 60 along y.
  const double profile[][2] = {{0, 0}, {120, 0}, {120, 12}, {24, 12}, {12, 24}, {12, 90}, {0, 90}};
  // Has to equal the number of profile points; the modulo below uses it to join the last point to
  // the first.
  const int n = 7;
  Mesh m;
  auto corner = [&](int k, double y) { return P{profile[k][0], y, profile[k][1]}; };
  auto quad = [&](P a, P b, P c, P d) {
    const uint32_t f = static_cast<uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {a, b, c, d});
    m.triangles.push_back({f, f + 1, f + 2});
    m.triangles.push_back({f, f + 2, f + 3});
  };
  for (int k = 0; k < n; ++k) {
    const int l = (k + 1) % n;
    quad(corner(k, 0), corner(l, 0), corner(l, 60), corner(k, 60));
  }
  // The two ends: the profile split into convex pieces, fanned.
  const int pieces[][4] = {{0, 1, 2, 3}, {0, 3, 4, 5}, {0, 5, 6, 6}};
  for (const auto& piece : pieces) {
    for (double y : {0.0, 60.0}) {
      const uint32_t f = static_cast<uint32_t>(m.positions.size());
      for (int c = 0; c < 4; ++c) m.positions.push_back(corner(piece[c], y));
      for (uint32_t c = 1; c + 1 < 4; ++c) {
        // Skips the second half of the piece with a repeated corner, which would be a face without
        // area.
        if (piece[c] == piece[c + 1]) continue;
        // The two ends face opposite ways, so one takes its corners in reverse.
        if (y == 0) m.triangles.push_back({f, f + c + 1, f + c});
        else m.triangles.push_back({f, f + c, f + c + 1});
      }
    }
  }
  return {"CAD part", {m}, {}};
}

// A square plate of no thickness with a square hole: one flat open sheet.
Fixture flatPolygon() {
  Mesh m;
  const double outer = 100, inner = 40;
  // Outer and inner corners run in the same order, so corner k faces corner 4 + k. Each side
  // becomes two triangles between them, and the last wraps round: k = 3 gives {3, 0, 4} and {3, 4,
  // 7}.
  const P ring[8] = {{-outer, -outer, 0}, {outer, -outer, 0}, {outer, outer, 0}, {-outer, outer, 0},
                     {-inner, -inner, 0}, {inner, -inner, 0}, {inner, inner, 0}, {-inner, inner, 0}};
  m.positions.assign(ring, ring + 8);
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t l = (k + 1) % 4;
    m.triangles.push_back({k, l, 4 + l});
    m.triangles.push_back({k, 4 + l, 4 + k});
  }
  return {"flat polygon with a hole", {m}, {}};
}

// A stepped pyramid of touching cubes, each a copy placed by an instance,
// as voxel-art scenes are written.
Fixture instanced() {
  Fixture f{"instanced scene", {box({0, 0, 0}, {1, 1, 1})}, {}};
  // Each layer is inset by one cube all round, from 40 by 40 down to 2 by 2: 11,480 placements, or
  // 137,760 triangles once expanded.
  for (int layer = 0; layer < 20; ++layer) {
    for (int i = layer; i < 40 - layer; ++i) {
      for (int j = layer; j < 40 - layer; ++j) {
        Instance in;
        // Three rows of four, with the shift last in each row, as expanded reads them. The mesh
        // index keeps its default, which must be 0 for the single cube.
        in.transform = {1, 0, 0, double(i), 0, 1, 0, double(j), 0, 0, 1, double(layer)};
        f.instances.push_back(in);
      }
    }
  }
  return f;
}

// A bumpy ball of about `triangles` triangles.
Fixture dense(int64_t triangles) {
  // The ellipsoid has 2 * around * (around / 2) triangles, the halving rounded down. A request for
  // 1,000,000 gives exactly that, while 20,000 gives around = 141 and 19,740 triangles.
  const int around = static_cast<int>(std::sqrt(static_cast<double>(triangles)));
  Mesh m = ellipsoid({0, 0, 0}, {80, 80, 80}, around, around / 2 + 1);
  for (auto& p : m.positions) {
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // The radius varies by at most 8% either way. The second sine vanishes at the poles, where the
    // angle about z has no meaning.
    const double bump = 1 + 0.08 * std::sin(6 * std::atan2(p[1], p[0])) * std::sin(5 * std::acos(p[2] / r));
    for (double& c : p) c *= bump;
  }
  char name[48];
  // Named after the count really made, not the one asked for.
  std::snprintf(name, sizeof name, "%lld triangles", static_cast<long long>(m.triangles.size()));
  return {name, {m}, {}};
}

}  // namespace

std::vector<Fixture> fixtureTable(int64_t millionTriangles) {
  std::vector<Fixture> table{figurine(), spider(), assembly(), scan(), cadPart(), flatPolygon(), instanced()};
  // Kept last because the million-triangle test takes it with back().
  if (millionTriangles > 0) table.push_back(dense(millionTriangles));
  return table;
}

std::vector<Mesh> expanded(const Fixture& fixture) {
  if (fixture.instances.empty()) return fixture.meshes;
  std::vector<Mesh> out;
  // One full copy per placement, in placement order, so the result grows with the number of
  // instances. The mesh index is used unchecked.
  for (const Instance& in : fixture.instances) {
    Mesh m = fixture.meshes[in.mesh];
    const auto& t = in.transform;
    for (auto& p : m.positions) {
      // The right side is worked out in full from the old p before it is assigned. With i = 3, j =
      // 5 and layer 2, the cube corner (1, 1, 1) lands at (4, 6, 3).
      p = {t[0] * p[0] + t[1] * p[1] + t[2] * p[2] + t[3], t[4] * p[0] + t[5] * p[1] + t[6] * p[2] + t[7],
           t[8] * p[0] + t[9] * p[1] + t[10] * p[2] + t[11]};
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::string objText(const Fixture& fixture) {
  std::string text = "# " + fixture.name + ", by marshook's tests\n";
  // OBJ counts vertices from 1 and through the whole file, not per object. After a first box of 8
  // vertices the next mesh starts at 9, so its face {0, 2, 3} is written as 9 11 12.
  uint32_t first = 1;
  char line[128];
  int part = 0;
  for (const Mesh& m : expanded(fixture)) {
    text += "o part" + std::to_string(++part) + "\n";
    for (const auto& p : m.positions) {
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", p[0], p[1], p[2]);
      text += line;
    }
    for (const auto& t : m.triangles) {
      std::snprintf(line, sizeof line, "f %u %u %u\n", t[0] + first, t[1] + first, t[2] + first);
      text += line;
    }
    first += static_cast<uint32_t>(m.positions.size());
  }
  return text;
}

}  // namespace marshook::import::fixtures
