/*
 * Checks a model against the numeric limits of the smooth fills and the quality of the demo's own
 * model. One half looks at the object-space solid: closure, winding, areas and radius. The other
 * runs smoothObjectPass at a series of angle pairs and, after each run, reads the view vertices,
 * screen corners and normals the pass left in the model, so every reading must come before the
 * next run. Both halves fill one ModelMeasures, which the text functions then turn into a warning
 * or a list of shortfalls.
 */
#include "geometry/model_check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "geometry/camera.h"
#include "geometry/placement.h"
#include "geometry/smooth_pass.h"
#include "math/squares.h"
#include "platform/platform.h"

namespace marshook {
namespace {

// Products of 32-bit coordinates outgrow 32 bits: an edge of 50,000 squared is 2,500,000,000, past
// INT32_MAX. The geometry is therefore widened before it is subtracted or multiplied.
struct Vec64 {
  int64_t x, y, z;
};

Vec64 widen(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec64 minus(const Vec64& a, const Vec64& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec64 cross64(const Vec64& a, const Vec64& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
int64_t dot64(const Vec64& a, const Vec64& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// In doubles: the squares of 32-bit components sum past INT64_MAX.
double length(const Vec64& v) {
  const double x = static_cast<double>(v.x), y = static_cast<double>(v.y), z = static_cast<double>(v.z);
  return std::sqrt(x * x + y * y + z * z);
}

// Points between the corners of a triangle have fractional coordinates, so the search for the
// shortest normal works in doubles.
struct VecD {
  double x, y, z;
};
VecD toDouble(const Vec3& v) { return {double(v.x), double(v.y), double(v.z)}; }
VecD operator-(const VecD& a, const VecD& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VecD operator+(const VecD& a, const VecD& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VecD operator*(double s, const VecD& a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(const VecD& a, const VecD& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The shortest vector of the triangle a, b, c (the point of it nearest the
// origin): the fill's interpolated normals run over this triangle.
double shortestOnTriangle(const VecD& a, const VecD& b, const VecD& c) {
  // Tries the corners, then the edges, then the inside, and returns at the first region that holds
  // the nearest point. The corners alone would not do: for (-1, 2, 0), (1, 2, 0) and (0, 5, 0), d1
  // is 2, d3 is -2 and vc is -24, so the nearest point is halfway along ab at (0, 2, 0), of length
  // 2, though the shortest corner measures about 2.24.
  const VecD p{0, 0, 0};
  const VecD ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  auto len = [](const VecD& v) { return std::sqrt(dot(v, v)); };
  if (d1 <= 0 && d2 <= 0) return len(a);
  const VecD bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return len(b);
  // Up to a common factor, vc is the weight of corner c at the origin's projection onto the plane;
  // zero or less puts the projection on or beyond edge ab. vb and va do the same for the other two
  // edges.
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return len(a + (d1 / (d1 - d3)) * ab);
  const VecD cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return len(c);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return len(a + (d2 / (d2 - d6)) * ac);
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return len(b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b));
  // Dividing by the sum makes the three weights add up to 1, so the share of a is implied by those
  // of b and c.
  const double denom = 1 / (va + vb + vc);
  return len(a + (vb * denom) * ab + (vc * denom) * ac);
}

int64_t cornerIndex(const ModelObject& object, const Face& face, int c) {
  // The corner is a pointer, so its index is its distance from the start of the array; this holds
  // only for a face whose corners point into this same object's vertices.
  return face.objectCorners[c] - object.objectVertices.get();
}

// Closure, orientation, repeated positions and face sizes of one object.
// Edges are matched by the positions of their ends, so that a solid whose
// vertices are split along hard edges (one copy per side) counts as closed.
void measureSolid(const ModelObject& object, ModelMeasures& m) {
  std::map<std::array<int32_t, 3>, int64_t> positions;
  std::vector<int64_t> place(static_cast<size_t>(object.vertexCount));
  for (int32_t v = 0; v < object.vertexCount; ++v) {
    const Vec3& p = object.objectVertices[v];
    // The first vertex at a position stands for all later ones there: if vertices 0 and 5
    // coincide, place[5] becomes 0 and one repeat is counted.
    const auto [it, added] = positions.emplace(std::array<int32_t, 3>{p.x, p.y, p.z}, v);
    if (!added) ++m.repeatedPositions;
    place[static_cast<size_t>(v)] = it->second;
    m.radius = std::max(m.radius, length(widen(p)));
  }
  auto at = [&](const Face& face, int c) { return place[static_cast<size_t>(cornerIndex(object, face, c))]; };
  std::map<std::pair<int64_t, int64_t>, int> edges;
  int64_t volume6 = 0;  // six times the signed volume
  for (int32_t f = 0; f < object.faceCount; ++f) {
    const Face& face = object.faces[f];
    if (face.cornerCount != 3) ++m.nonTriangles;
    // Edges are counted with their direction: a face 0, 1, 2 adds (0,1), (1,2) and (2,0). Two
    // neighbours wound the same way run along their common edge in opposite directions.
    for (int c = 0; c < 3; ++c) ++edges[{at(face, c), at(face, (c + 1) % 3)}];
    const Vec64 c0 = widen(*face.objectCorners[0]);
    const Vec64 n = cross64(minus(widen(*face.objectCorners[1]), c0), minus(widen(*face.objectCorners[2]), c0));
    // Corners in one line or on one spot give a zero cross product, so the face has no direction.
    if (n.x == 0 && n.y == 0 && n.z == 0) ++m.faceless;
    m.largestDoubledArea = std::max(m.largestDoubledArea, length(n));
    // Each face adds six times the signed volume of the tetrahedron it forms with the origin. For
    // (1,0,0), (0,1,0), (0,0,1) that is 1, positive because the face's normal points away from the
    // origin.
    volume6 += dot64(c0, cross64(widen(*face.objectCorners[1]), widen(*face.objectCorners[2])));
  }
  bool closed = true;
  for (const auto& [edge, uses] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    // A second use in the same direction means a neighbour wound the other way or more than two
    // faces on the edge; a missing reverse means a hole.
    if (uses != 1 || back == edges.end() || back->second != 1) closed = false;
  }
  if (!closed) {
    ++m.openObjects;
  } else if (volume6 <= 0) {
    ++m.inwardObjects;
  }
}

// Keeps the first break of each limit and drops the rest, so a model that breaks one at every
// angle still yields one entry for it. Entries stand in the order found. It holds a reference, so
// the measures must outlive it.
class BreakRecorder {
 public:
  explicit BreakRecorder(ModelMeasures& m) : m_(m) {}
  void record(HardLimit limit, int32_t object, int32_t item, int32_t pair, const std::string& detail) {
    if (!seen_.insert(limit).second) return;
    m_.hardBreaks.push_back({limit, object, item, pair, detail});
  }

 private:
  ModelMeasures& m_;
  std::set<HardLimit> seen_;
};

std::string number(double value) {
  char text[32];
  // Rounding can hide a narrow miss: 23.96 is printed as 24.0.
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// One angle pair: the pass has placed, projected and built the normals.
void measureSpin(const Model& model, const Vec3& eye, int32_t pair, ModelMeasures& m, BreakRecorder& breaks,
                 double& minCos) {
  using namespace hard_limits;
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const ModelObject& object = model.objects[o];
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      // Worked out again in 64 bits, because a wrapped view-space result would not show that it
      // had wrapped. The eye must be the one the pass used.
      const Vec64 offset = minus(widen(object.objectVertices[v]), widen(eye));
      const int64_t largest = std::max({std::abs(offset.x), std::abs(offset.y), std::abs(offset.z)});
      if (largest > kPlacementRange) {
        breaks.record(HardLimit::kPlacementRange, o, v, pair, "coordinate " + std::to_string(largest) + " from the eye");
        continue;  // its view-space point is wrapped: nothing else about it is meaningful
      }
      // Depth is the view-space y, negative in front of the eye, so the farthest limit is the
      // lower bound.
      const int32_t depth = object.viewVertices[v].y;
      if (depth < kFarthestDepth || depth > kNearestDepth) {
        breaks.record(HardLimit::kDepthRange, o, v, pair, "depth " + std::to_string(depth));
      }
    }
    for (int32_t f = 0; f < object.faceCount; ++f) {
      const Face& face = object.faces[f];
      const Vec64 n = widen(face.normal);
      const int64_t largest = std::max({std::abs(n.x), std::abs(n.y), std::abs(n.z)});
      // Tested ahead of the facing test, so faces turned away are held to this limit too, unlike
      // the limits below.
      if (largest >= kFaceNormalComponent) {
        breaks.record(HardLimit::kFaceNormalRange, o, f, pair, "component " + std::to_string(largest));
      }
      if (!isClockwise(face.screenCorners)) continue;
      // Counts a face once for each angle pair that shows it, so the total can exceed the model's
      // face count.
      ++m.drawnFaces;
      const double faceLength = length(n);
      m.shortestNormal = std::min(m.shortestNormal, faceLength);
      m.longestNormal = std::max(m.longestNormal, faceLength);
      VecD corners[3];
      double lengths[3];
      for (int c = 0; c < 3; ++c) {
        const int32_t x = face.screenCorners[c]->x;
        if (x < kLeftColumn || x > kRightColumn) {
          breaks.record(HardLimit::kScreenColumns, o, f, pair, "screen x " + std::to_string(x));
        }
        const Vec64 normal = widen(*face.normalCorners[c]);
        // Comparing squares keeps the limits exact without a root: (16, 0, 0) gives 256 and just
        // passes a minimum of 256, while (15, 5, 2) gives 254 and is too short.
        const uint64_t squared = sumOfSquares(normal.x, normal.y, normal.z);
        if (squared < uint64_t{kShortestGouraudNormalSquared}) {
          breaks.record(HardLimit::kGouraudNormalShort, o, f, pair, "vertex normal of length " + number(length(normal)));
        } else if (squared > uint64_t{kLongestGouraudNormalSquared}) {
          breaks.record(HardLimit::kGouraudNormalLong, o, f, pair, "vertex normal of length " + number(length(normal)));
        }
        corners[c] = toDouble(*face.normalCorners[c]);
        lengths[c] = std::sqrt(static_cast<double>(squared));
        m.shortestNormal = std::min(m.shortestNormal, lengths[c]);
        m.longestNormal = std::max(m.longestNormal, lengths[c]);
      }
      // No point of a triangle lies farther from the origin than its farthest corner, so the
      // corners settle the upper limit; the lower one needs the search over the whole triangle.
      const double longestCorner = std::max({lengths[0], lengths[1], lengths[2]});
      m.shortestCornerNormal = std::min({m.shortestCornerNormal, lengths[0], lengths[1], lengths[2]});
      m.longestCornerNormal = std::max(m.longestCornerNormal, longestCorner);
      if (longestCorner > kLongestPixelNormal) {
        breaks.record(HardLimit::kPixelNormalLong, o, f, pair, "vertex normal of length " + number(longestCorner));
      }
      const double shortest = shortestOnTriangle(corners[0], corners[1], corners[2]);
      m.shortestInterpolatedNormal = std::min(m.shortestInterpolatedNormal, shortest);
      if (shortest < kShortestPixelNormal) {
        breaks.record(HardLimit::kPixelNormalShort, o, f, pair, "interpolated normal of length " + number(shortest));
      }
      for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
          // A zero normal has no direction and would divide by zero. The smallest cosine belongs
          // to the widest angle.
          if (lengths[a] > 0 && lengths[b] > 0) {
            minCos = std::min(minCos, dot(corners[a], corners[b]) / (lengths[a] * lengths[b]));
          }
        }
      }
    }
  }
}

}  // namespace

const char* describeHardLimit(HardLimit limit) {
  // There is no default case, so a compiler can warn when a new limit lacks its text. The numbers
  // are written out in the strings and must be changed by hand along with the constants.
  switch (limit) {
    case HardLimit::kPlacementRange:
      return "coordinates within 16,383 of the eye (the placement's 32-bit products)";
    case HardLimit::kDepthRange:
      return "every vertex in front of the eye and within 16-bit depth";
    case HardLimit::kScreenColumns:
      return "drawn faces within the screen's columns -160 to 159";
    case HardLimit::kFaceNormalRange:
      return "face normal components below 2^30 (the vertex normals' 32-bit sums)";
    case HardLimit::kGouraudNormalShort:
      return "vertex normals of squared length 256 or more (the Gouraud fill's zero divisor)";
    case HardLimit::kGouraudNormalLong:
      return "vertex normals shorter than 3,919 (the Gouraud fill's square-root table)";
    case HardLimit::kPixelNormalShort:
      return "interpolated normals of length 24 or more (the per-pixel fill's zero divisor and colour wrap)";
    case HardLimit::kPixelNormalLong:
      return "vertex normals shorter than 1,592 (the per-pixel fill's square-root table)";
  }
  return "";
}

namespace {

// Every angle pair, or up to the first that breaks a hard limit.
void measureSpins(Model& model, bool stopAtFirstBreak, ModelMeasures& m) {
  // Starts above any expected length so that the first drawn face replaces it; if no face is ever
  // drawn, the minimums are set to 0 after the loop.
  m.shortestNormal = m.shortestCornerNormal = m.shortestInterpolatedNormal = 1e18;
  BreakRecorder breaks(m);
  double minCos = 1;
  const Camera camera{100};
  const Vec3 light{0, 200, 0};
  // Both angles advance together, so this walks one path of pairs rather than a grid of all
  // combinations.
  for (int32_t n = 0; n < kSpinAnglePairs; ++n) {
    const int32_t polar = kSpinFirstPolar + kSpinAngleStep * n;
    const int32_t azimuth = kSpinFirstAzimuth + kSpinAngleStep * n;
    // A shading type of 0 draws nothing but places, projects and builds
    // every normal.
    smoothObjectPass(camera, kSpinDistance, polar, azimuth, {0, 0, 0}, model, light, 0);
    measureSpin(model, eyeOffset(kSpinDistance, polar, azimuth), n, m, breaks, minCos);
    // The pair is finished before stopping, so several limits may be recorded from it; the other
    // measures then cover only the pairs run so far.
    if (stopAtFirstBreak && !m.hardBreaks.empty()) break;
  }
  if (m.drawnFaces == 0) m.shortestNormal = m.shortestCornerNormal = m.shortestInterpolatedNormal = 0;
  // Rounding can carry a cosine just past 1, where acos gives NaN, hence the clamp. A minCos of
  // 0.5 becomes 60 degrees.
  m.widestCornerAngle = std::acos(std::clamp(minCos, -1.0, 1.0)) * 180 / 3.14159265358979323846;
}

}  // namespace

// The model is not const because the pass works inside it: its view, screen and normal data are
// left as the last pair run made them.
ModelMeasures measureModel(Model& model, bool stopAtFirstBreak) {
  ModelMeasures m;
  m.objects = model.objectCount;
  for (int32_t o = 0; o < model.objectCount; ++o) {
    m.faces += model.objects[o].faceCount;
    m.vertices += model.objects[o].vertexCount;
    measureSolid(model.objects[o], m);
  }
  measureSpins(model, stopAtFirstBreak, m);
  return m;
}

bool warnOfHardLimits(const char* fileName, Model& model) {
  ModelMeasures m;
  // Only the spins are measured, up to the first bad pair, so the counts and closure in m stay
  // unset and must not be read here.
  measureSpins(model, true, m);
  if (m.hardBreaks.empty()) return false;
  platform::beginErrorLine();
  std::fprintf(stderr, "%s: warning: %s; it plays all the same\n", fileName,
               describeBreak(m.hardBreaks.front()).c_str());
  return true;
}

std::vector<std::string> qualityShortfalls(const ModelMeasures& m) {
  using namespace quality_margins;
  std::vector<std::string> lines;
  if (m.objects != kObjects) {
    lines.push_back(std::to_string(m.objects) + " objects; the demo's own model is one");
  }
  // Winding was judged only for closed objects, so it is reported only when all of them are
  // closed.
  if (!m.closed()) {
    lines.push_back("not closed: " + std::to_string(m.openObjects) + " of " + std::to_string(m.objects) +
                    " objects have open or shared edges, and their back faces show through");
  } else if (!m.outward()) {
    lines.push_back("wound inwards: the pass shows its back faces");
  }
  if (m.faces < kFewestFaces) {
    lines.push_back(std::to_string(m.faces) + " faces, fewer than the " + std::to_string(kFewestFaces) +
                    " of the demo's own model: it will look faceted");
  }
  // Taken from drawn faces only; an angle exactly at the margin passes.
  if (m.widestCornerAngle > kWidestCornerNormalAngle) {
    lines.push_back("vertex normals of one face up to " + number(m.widestCornerAngle) + " degrees apart (more than " +
                    number(kWidestCornerNormalAngle) + "): sharp edges shade unevenly");
  }
  return lines;
}

std::string describeBreak(const HardLimitBreak& b) {
  // Only these two limits are recorded with a vertex index. The others, even those on vertex
  // normals, carry the index of the face being drawn.
  const bool vertex = b.limit == HardLimit::kPlacementRange || b.limit == HardLimit::kDepthRange;
  return b.detail + " at angle pair " + std::to_string(b.anglePair) + " (object " + std::to_string(b.object) +
         (vertex ? ", vertex " : ", face ") + std::to_string(b.item) + "), where the smooth fills need " +
         describeHardLimit(b.limit);
}

}  // namespace marshook
