#pragma once

// The repairs the fitting stage makes to one object of a mesh: faces
// cleaned, vertices welded, creases kept, shells wound outward, the count
// simplified or the faces split, the positions rounded to integers.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "import/fit.h"

namespace marshook::import {

using Point = std::array<double, 3>;
using Triangle = std::array<uint32_t, 3>;

inline Point sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double norm(const Point& a) { return std::sqrt(dot(a, a)); }

// One object while it is worked on. `split` tells the copies of one
// position apart that a crease keeps separate.
struct Work {
  std::vector<Point> positions;
  std::vector<uint32_t> split;
  std::vector<Triangle> triangles;
};

inline Point faceNormal(const Work& w, const Triangle& t) {
  return cross(sub(w.positions[t[1]], w.positions[t[0]]), sub(w.positions[t[2]], w.positions[t[0]]));
}

struct Cleaned {
  int64_t collapsed = 0;
  int64_t duplicates = 0;
  int64_t twoSided = 0;
};

struct Winding {
  int64_t flippedToAgree = 0;  // faces turned to agree with their neighbours
  int64_t shellsTurned = 0;    // closed shells turned inside out
  int64_t closedShells = 0;
  int64_t openShells = 0;      // kept as they were
};

struct Rounded {
  FitObject object;
  int64_t merged = 0;     // vertices that rounded onto another
  Cleaned cleaned;
};

// Drops faces that name one vertex twice and repeated faces. A face and its
// reverse: `dropBothOfPair` removes both (a fin that rounding made, without
// which the solid stays closed), otherwise the second (a two-sided sheet
// becomes one-sided: its two sides' normals would cancel).
Cleaned cleanFaces(std::vector<Triangle>& triangles, bool dropBothOfPair);

// Keeps only the vertices that faces use, in the order first used.
void compact(Work& w);

// One vertex per position (-0 and 0 alike).
void weldByPosition(Work& w);

// Where faces meet more sharply than the crease angle, their shared vertex
// is split, one copy per group of faces that meet gently around it.
int64_t splitCreases(Work& w, double creaseDegrees);

// Makes each closed shell (a connected set of faces where every edge has
// exactly two faces that can run it in opposite directions) consistently
// wound, and outward. Open shells keep their winding.
Winding orient(Work& w);

// meshoptimizer's simplifier, to about `target` triangles.
void simplify(Work& w, int64_t target);

// Splits faces of twice their area above `largestDoubledArea` at the
// midpoint of their longest edge, and every face sharing a split edge with
// them, until none is larger; a closed solid stays closed (no vertex ends
// up inside another face's edge).
int64_t subdivide(Work& w, double largestDoubledArea);

// Integer coordinates; vertices that round to one point (and are not kept
// apart by a crease) become one, and the faces that collapse go.
Rounded roundToIntegers(const Work& w);

}  // namespace marshook::import

namespace marshook::import {

// The faces whose corner normals, built as the smooth pass builds them (a
// running average over the faces in the order given, each later face
// weighing as much as all earlier ones), would come out shorter than the
// fills take, with `margin` (1.5: half as long again) for the turns and the
// rounding the pass adds. Split copies of a vertex keep normals of their
// own, and so do the groups that splitCreases would make at
// `creaseDegrees` (below 0: none).
std::vector<uint32_t> facesShortOfNormals(const Work& w, double margin, double creaseDegrees);

// The faces from the smallest to the largest: the order the model is
// written in, so that a vertex's normal leans on its largest faces.
void smallestFacesFirst(Work& w);

}  // namespace marshook::import
