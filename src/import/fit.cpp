#include "import/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "import/mesh_repair.h"
#include "import/silhouette.h"
#include "import/surface_remesh.h"
#include "import/volume_remesh.h"
#include "model/model.h"

namespace marshook::import {

namespace {

// The fitted model stays this far inside the demo's sphere, so that rounding
// to integers (at most 0.87 units) cannot carry a vertex out of it.
constexpr double kFitRadius = kSpinRadius - 1;
// The smallest face the hard limits allow at radius 160: the per-pixel fill
// needs normals (twice a face's area) of at least 24.
constexpr double kSmallestFaceArea = hard_limits::kShortestPixelNormal / 2;
// A part whose whole surface holds fewer faces of a size the fills take
// than this cannot turn its normals smoothly enough to be shaded: about the
// surface of a ball of radius 7.
constexpr double kSmallestPartArea = 50 * kSmallestFaceArea;
// Faces of twice this area are split, in the usual candidates and in those
// that look for more faces on a coarse mesh.
constexpr double kSplitAbove[] = {1000, 250, 100};
// The outline a candidate must keep (pooled silhouette overlap), and the
// resolution it is measured at.
constexpr double kOutlineKept = 0.9;
constexpr int kSilhouetteSize = 128;
// Edge collapses are slow on very large meshes: above this meshoptimizer
// brings the count down first, which at that density keeps the shape.
constexpr int64_t kCollapseCeiling = 120'000;
// The volume path rasterises at most this many triangles at a time.
constexpr size_t kVolumeBatch = size_t{1} << 20;
// A crease angle tried when none is asked for: vertices are kept apart
// where faces meet more sharply, so that a sharp edge's normals do not
// cancel.
constexpr double kTriedCrease = 60;
constexpr double kLastCrease = 25;
constexpr size_t kMostSurfaceParts = 256;
// The collapses that mend faces whose corner normals come out too short
// aim this far inside the limits (the pass turns and rounds the model),
// the second where the first falls short, for at most this many rounds.
constexpr double kNormalMargins[] = {1.5, 2.2};
constexpr int kRepairRounds = 40;

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The rotation that takes the source's up onto +Z, row-major.
std::array<double, 9> upTurn(const UpAxis& up) {
  const int s = up.sign < 0 ? -1 : 1;
  switch (up.axis) {
    case 0: return {0, 0, -double(s), 0, 1, 0, double(s), 0, 0};
    case 1: return {1, 0, 0, 0, 0, -double(s), 0, double(s), 0};
    default: return {1, 0, 0, 0, double(s), 0, 0, 0, double(s)};
  }
}

Point turn(const std::array<double, 9>& m, const Point& p) {
  return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[3] * p[0] + m[4] * p[1] + m[5] * p[2],
          m[6] * p[0] + m[7] * p[1] + m[8] * p[2]};
}

double surfaceArea(const Work& w) {
  double area = 0;
  for (const Triangle& t : w.triangles) area += norm(faceNormal(w, t)) / 2;
  return area;
}

std::string partList(const std::vector<size_t>& parts, size_t of) {
  std::string text = parts.size() == 1 ? "part " : "parts ";
  for (size_t i = 0; i < parts.size() && i < 12; ++i) text += (i > 0 ? ", " : "") + std::to_string(parts[i] + 1);
  if (parts.size() > 12) text += ", ...";
  return text + " of " + std::to_string(of);
}

// One object of the source, welded, wound and in the fitted units.
struct Part {
  Work work;
  bool closed = false;
  double area = 0;
};

// One candidate model and how it measures.
struct Candidate {
  std::vector<FitObject> objects;
  std::string how;          // the line that says how it was made
  bool volume = false;
  int64_t detail = 0;       // triangles before faces were split
  int64_t triangles = 0;
  double overlap = 0;       // of its outline with the source's
  ModelMeasures measures;
  bool passes() const { return !objects.empty() && measures.hardBreaks.empty(); }
};

// Each vertex normal is a running average in face order, in which the last
// face weighs half: faces go from the smallest to the largest, so that a
// vertex leans on its largest faces and a sliver cannot shorten its normal.
void smallestFacesFirst(FitObject& object) {
  auto doubledArea = [&](const std::array<int32_t, 3>& t) {
    const Vec3& a = object.vertices[t[0]];
    const Vec3& b = object.vertices[t[1]];
    const Vec3& c = object.vertices[t[2]];
    const Point n = cross({double(b.x - a.x), double(b.y - a.y), double(b.z - a.z)},
                          {double(c.x - a.x), double(c.y - a.y), double(c.z - a.z)});
    return norm(n);
  };
  std::stable_sort(object.triangles.begin(), object.triangles.end(),
                   [&](const auto& s, const auto& t) { return doubledArea(s) < doubledArea(t); });
}

ModelMeasures measureObjects(const std::vector<FitObject>& objects) {
  Model model("import", modelText(objects));
  return measureModel(model, true);
}

// Rounds, measures and compares the outline. A candidate that passes is
// measured at every angle pair, so its figures are complete for the report.
Candidate finish(std::vector<Work>&& works, const Silhouettes& source, Candidate c) {
  std::vector<Point> points;
  for (const Work& w : works) {
    Rounded r = roundToIntegers(w);
    if (r.object.triangles.empty()) continue;
    smallestFacesFirst(r.object);
    c.triangles += static_cast<int64_t>(r.object.triangles.size());
    for (const Vec3& v : r.object.vertices) points.push_back({double(v.x), double(v.y), double(v.z)});
    c.objects.push_back(std::move(r.object));
  }
  if (c.objects.empty()) return c;
  c.measures = measureObjects(c.objects);
  Silhouettes mine(kSilhouetteSize, frameAround(points));
  size_t first = 0;
  for (const FitObject& object : c.objects) {
    std::vector<Triangle> triangles;
    for (const auto& t : object.triangles) {
      triangles.push_back({uint32_t(t[0] + first), uint32_t(t[1] + first), uint32_t(t[2] + first)});
    }
    mine.add(points, triangles);
    first += object.vertices.size();
  }
  c.overlap = mine.overlap(source);
  return c;
}

// Both sides of an open sheet, each with vertices of its own: seen from
// behind, a one-sided sheet is not drawn at all.
void addBackSide(Work& w) {
  uint32_t copies = 0;
  for (uint32_t s : w.split) copies = std::max(copies, s + 1);
  const uint32_t first = static_cast<uint32_t>(w.positions.size());
  for (uint32_t v = 0; v < first; ++v) {
    w.positions.push_back(w.positions[v]);
    w.split.push_back(w.split[v] + copies);
  }
  const size_t faces = w.triangles.size();
  for (size_t f = 0; f < faces; ++f) {
    const Triangle t = w.triangles[f];
    w.triangles.push_back({t[0] + first, t[2] + first, t[1] + first});
  }
}

// Centred on its box and scaled into the fitted sphere again (a thickened
// surface reaches a little farther than its source).
void refit(Work& w) {
  const Frame frame = frameAround(w.positions);
  const double scale = frame.radius > kFitRadius ? kFitRadius / frame.radius : 1;
  for (Point& p : w.positions) {
    const Point d = sub(p, frame.centre);
    p = {d[0] * scale, d[1] * scale, d[2] * scale};
  }
}

// The mesher's output without what no eye reaches or no fill can shade:
// cavities (closed shells wound against the largest one: the inner walls of
// a thickened solid) and pieces too small to shade. Returns the pieces
// dropped for their size.
int64_t keepOuterShells(Work& w) {
  // Faces joined through shared vertices: the mesher shares them.
  std::vector<uint32_t> parent(w.positions.size());
  for (uint32_t v = 0; v < parent.size(); ++v) parent[v] = v;
  std::function<uint32_t(uint32_t)> root = [&](uint32_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (const Triangle& t : w.triangles) {
    parent[root(t[1])] = root(t[0]);
    parent[root(t[2])] = root(t[0]);
  }
  std::unordered_map<uint32_t, std::pair<double, double>> shells;  // root -> (signed volume, area)
  for (const Triangle& t : w.triangles) {
    auto& s = shells[root(t[0])];
    s.first += dot(w.positions[t[0]], cross(w.positions[t[1]], w.positions[t[2]])) / 6;
    s.second += norm(faceNormal(w, t)) / 2;
  }
  double largest = 0;
  for (const auto& [r, s] : shells) {
    if (std::abs(s.first) > std::abs(largest)) largest = s.first;
  }
  int64_t small = 0;
  std::unordered_map<uint32_t, bool> keep;
  for (const auto& [r, s] : shells) {
    const bool cavity = (s.first < 0) != (largest < 0);
    const bool tiny = s.second < kSmallestPartArea;
    keep[r] = !cavity && !tiny;
    small += !cavity && tiny;
  }
  std::vector<Triangle> kept;
  for (const Triangle& t : w.triangles) {
    if (keep[root(t[0])]) kept.push_back(largest < 0 ? Triangle{t[0], t[2], t[1]} : t);
  }
  w.triangles = std::move(kept);
  compact(w);
  return small;
}

// The meshed level set as one closed part, ready for the surface path; the
// line says how it was made.
Part volumePart(const LevelSet& volume, const std::string& what, std::string& how) {
  Part part;
  Work& w = part.work;
  w = volume.mesh(0);
  collapseShortEdges(w, 0.5 * volume.voxel());
  const int64_t small = keepOuterShells(w);
  cleanFaces(w.triangles, false);
  compact(w);
  orient(w);
  refit(w);
  part.closed = true;
  part.area = surfaceArea(w);
  how = "remeshed " + what + " through a level set of voxels " + number(volume.voxel()) +
        " units wide, as one closed surface";
  if (small > 0) how += " (left out " + plural(small, "piece", "pieces") + " too small to shade)";
  return part;
}

// The counts tried: from faces near the smallest the limits allow to some
// twenty times that, or about the count asked for.
std::vector<int64_t> targetCounts(double area, int64_t total, int64_t asked) {
  const int64_t capacity = static_cast<int64_t>(area / kSmallestFaceArea);
  std::vector<int64_t> targets;
  if (asked > 0) {
    for (double f : {0.7, 0.85, 1.0, 1.2, 1.4}) targets.push_back(std::llround(f * double(asked)));
  } else {
    for (double d : {2.5, 4.0, 6.0, 9.0, 14.0, 20.0}) targets.push_back(std::llround(double(capacity) / d));
  }
  for (int64_t& t : targets) t = std::max<int64_t>(16, std::min(t, total));
  std::sort(targets.rbegin(), targets.rend());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  return targets;
}

// The goals a candidate is judged by, in order: it passes the hard limits;
// it keeps the outline; it is closed where the source is; it has the count asked for, or enough faces to
// look smooth; it came by the surface path (which keeps sharp edges and
// detail finer than a voxel); it keeps the most detail.
struct Goals {
  int64_t faces = 0;  // enough faces: the demo's own count, or what the surface holds
  int64_t asked = 0;  // --triangles
  bool closed = false;  // every part of the source is
};

bool meetsAll(const Candidate& c, const Goals& g) {
  return c.passes() && c.overlap >= kOutlineKept && (g.asked > 0 || c.triangles >= g.faces);
}

// Candidates by edge collapses, each part to its share of each count.
void surfaceCandidates(const std::vector<Part>& parts, const std::vector<size_t>& kept,
                       const std::vector<int64_t>& targets, const FitOptions& options, const Silhouettes& source,
                       const std::string& remeshed, const Goals& goals, std::vector<Candidate>& out) {
  double keptArea = 0;
  int64_t keptTriangles = 0;
  for (size_t p : kept) {
    keptArea += parts[p].area;
    keptTriangles += static_cast<int64_t>(parts[p].work.triangles.size());
  }
  // reduced[k][i]: part kept[i] at its share of targets[k].
  std::vector<std::vector<Work>> reduced(targets.size(), std::vector<Work>(kept.size()));
  std::vector<int64_t> counts(targets.size(), 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    const Part& part = parts[kept[i]];
    Work base = part.work;
    const double share = keptArea > 0 ? part.area / keptArea : 1.0 / static_cast<double>(kept.size());
    std::vector<int64_t> shares;
    for (int64_t t : targets) shares.push_back(std::max<int64_t>(8, std::llround(static_cast<double>(t) * share)));
    if (static_cast<int64_t>(base.triangles.size()) > kCollapseCeiling) simplify(base, kCollapseCeiling);
    std::vector<Work> byShare(targets.size());
    const bool collapsed = decimateInSteps(base, shares, [&](int64_t target, Work&& w) {
      for (size_t k = 0; k < shares.size(); ++k) {
        if (shares[k] == target) byShare[k] = w;
      }
    });
    for (size_t k = 0; k < targets.size(); ++k) {
      if (!collapsed) {
        byShare[k] = base;
        simplify(byShare[k], shares[k]);
      }
      counts[k] += static_cast<int64_t>(byShare[k].triangles.size());
      reduced[k][i] = std::move(byShare[k]);
    }
  }
  // A level set's surface has no sharp edges to keep.
  std::vector<double> creases{remeshed.empty() ? options.creaseDegrees : -1};
  if (options.creaseDegrees < 0 && remeshed.empty()) creases.push_back(kTriedCrease);
  // Where nothing else passes, faces apart at a gentler angle: the corner
  // normals of one face then stay close, at the cost of facets.
  if (options.creaseDegrees < 0) creases.push_back(kLastCrease);
  for (size_t k = 0; k < targets.size(); ++k) {
    if (k > 0 && counts[k] == counts[k - 1]) continue;  // the same mesh again
    for (double crease : creases) {
     bool passed = false;
     for (double margin : kNormalMargins) {
      if (passed) break;
      // Where the faces left would still give a corner too short a normal
      // (with the vertices kept apart at this crease), their shortest edges
      // go too.
      std::vector<Work> repaired = reduced[k];
      int64_t detail = 0;
      for (Work& w : repaired) {
        smallestFacesFirst(w);
        collapseWhere(
            w, [crease, margin](const Work& x) { return facesShortOfNormals(x, margin, crease); }, kRepairRounds);
        detail += static_cast<int64_t>(w.triangles.size());
      }
      for (double splitAbove : kSplitAbove) {
        std::vector<Work> works = repaired;
        Candidate c;
        c.volume = !remeshed.empty();
        c.detail = detail;
        int64_t splits = 0, added = 0;
        for (size_t i = 0; i < works.size(); ++i) {
          if (crease >= 0) splits += splitCreases(works[i], crease);
          added += subdivide(works[i], splitAbove);
          if (!parts[kept[i]].closed) addBackSide(works[i]);
        }
        c.how = detail < keptTriangles
                    ? "reduced " + plural(keptTriangles, "triangle", "triangles") + " to " + withCommas(detail) +
                          " by edge collapses that keep faces round and normals long"
                    : "kept the " + plural(keptTriangles, "triangle", "triangles") + " as they are";
        if (c.volume) c.how = remeshed + "; " + c.how;
        if (crease >= 0 && splits > 0) {
          c.how += "; kept " + plural(splits, "vertex", "vertices") + " apart where faces meet at more than " +
                   number(crease) + " degrees";
        }
        if (added > 0) {
          c.how += "; split faces too large for the smooth fills into " + plural(added, "more face", "more faces");
        }
        out.push_back(finish(std::move(works), source, std::move(c)));
        passed = passed || out.back().passes();
        // The counts come largest first: the first candidate that meets
        // every goal keeps the most detail of those that could.
        if (meetsAll(out.back(), goals)) return;
        // Smaller faces are tried only for a count still short of the goal.
        if (out.back().triangles >= quality_margins::kFewestFaces || !out.back().passes()) break;
      }
     }
    }
  }
}

// Level sets of these voxel sizes (fitted units) and offsets (in voxels)
// are tried: fine enough for detail, the faces then grown by edge collapses.
constexpr double kVoxelSizes[] = {4, 6};
constexpr double kOffsets[] = {0.25, 0.5};

void volumeCandidates(const std::function<void(LevelSet&)>& rasterise, const std::string& what,
                      const FitOptions& options, const Silhouettes& source, const Goals& goals,
                      std::vector<Candidate>& out) {
  for (double voxel : kVoxelSizes) {
    for (double offset : kOffsets) {
      LevelSet volume(voxel, offset * voxel);
      rasterise(volume);
      std::string how;
      std::vector<Part> parts{volumePart(volume, what, how)};
      if (parts[0].work.triangles.empty()) continue;
      const std::vector<int64_t> targets =
          targetCounts(parts[0].area, static_cast<int64_t>(parts[0].work.triangles.size()), options.triangles);
      surfaceCandidates(parts, {0}, targets, options, source, how, goals, out);
    }
  }
}

}  // namespace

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

namespace {

bool better(const Candidate& a, const Candidate& b, const Goals& g) {
  auto key = [&](const Candidate& c) {
    const int64_t count = g.asked > 0 ? -std::abs(c.triangles - g.asked) : (c.triangles >= g.faces ? 1 : 0);
    return std::make_tuple(c.passes(), c.overlap >= kOutlineKept, c.measures.closed() || !g.closed, count, !c.volume,
                           c.detail, c.overlap);
  };
  return key(a) > key(b);
}

// The source's triangles for the volume path: very large meshes brought
// down first, which at that density keeps the outline.
Work volumeInput(const Part& part) {
  Work w = part.work;
  if (static_cast<int64_t>(w.triangles.size()) > kCollapseCeiling) simplify(w, kCollapseCeiling);
  return w;
}

FitResult choose(std::vector<Candidate>& candidates, const Goals& goals, FitResult result) {
  if (candidates.empty()) {
    result.failure = "nothing left to draw once the mesh is fitted";
    return result;
  }
  size_t best = 0;
  for (size_t i = 1; i < candidates.size(); ++i) {
    if (better(candidates[i], candidates[best], goals)) best = i;
  }
  Candidate& c = candidates[best];
  result.measures = c.measures;
  result.triangles = c.triangles;
  if (!c.passes()) {
    result.failure = "no candidate passes the hard limits (the nearest, at " + withCommas(c.triangles) +
                     " triangles: " +
                     (c.objects.empty() ? std::string("no face left once rounded to integers")
                                        : describeBreak(c.measures.hardBreaks.front())) +
                     "); try --crease 60, another --triangles, or --merge";
    return result;
  }
  result.changes.push_back(c.how);
  if (goals.asked > 0) {
    result.changes.push_back(plural(c.triangles, "triangle", "triangles") + ": the passing count nearest the " +
                             withCommas(goals.asked) + " asked for");
  }
  if (c.overlap < kOutlineKept) {
    char line[160];
    std::snprintf(line, sizeof line, "the outline is kept only in part (%.0f%% of the silhouettes overlap)",
                  100 * c.overlap);
    result.warnings.push_back(line);
  }
  result.ok = true;
  result.objects = std::move(c.objects);
  for (const std::string& w : qualityShortfalls(result.measures)) result.warnings.push_back(w);
  return result;
}

// Fits the parts once welded, wound, turned up and scaled.
FitResult fitParts(const std::vector<Part>& parts, const FitOptions& options, FitResult result) {
  double area = 0;
  int64_t total = 0;
  std::vector<Point> points;
  for (const Part& p : parts) {
    area += p.area;
    total += static_cast<int64_t>(p.work.triangles.size());
    points.insert(points.end(), p.work.positions.begin(), p.work.positions.end());
  }
  Silhouettes source(kSilhouetteSize, frameAround(points));
  for (const Part& p : parts) source.add(p.work.positions, p.work.triangles);
  points.clear();
  points.shrink_to_fit();
  // The most faces the surface holds at the smallest size the limits allow.
  const int64_t capacity = static_cast<int64_t>(area / kSmallestFaceArea);
  Goals goals;
  goals.faces = std::min<int64_t>(quality_margins::kFewestFaces, capacity);
  goals.asked = options.triangles;
  goals.closed = std::all_of(parts.begin(), parts.end(), [](const Part& p) { return p.closed; });

  std::vector<size_t> kept, small;
  for (size_t i = 0; i < parts.size(); ++i) {
    (parts.size() > 1 && parts[i].area < kSmallestPartArea ? small : kept).push_back(i);
  }
  int64_t keptTriangles = 0;
  double keptArea = 0;
  for (size_t i : kept) {
    keptTriangles += static_cast<int64_t>(parts[i].work.triangles.size());
    keptArea += parts[i].area;
  }
  const std::vector<int64_t> targets = targetCounts(keptArea, keptTriangles, options.triangles);
  std::vector<Candidate> candidates;
  // Past a few hundred parts, faces part by part cannot keep them all (and
  // collapsing each takes long): they go through the level set together.
  if (!kept.empty() && kept.size() <= kMostSurfaceParts) {
    surfaceCandidates(parts, kept, targets, options, source, "", goals, candidates);
  }
  bool done = false;
  for (const Candidate& c : candidates) done = done || meetsAll(c, goals);
  if (!done) {
    std::vector<Work> inputs;
    for (const Part& p : parts) inputs.push_back(volumeInput(p));
    const std::string what = parts.size() == 1 ? "the mesh" : plural(int64_t(parts.size()), "part", "parts");
    volumeCandidates(
        [&](LevelSet& volume) {
          // Parts in batches of one kind (closed or open): one rasterisation
          // a batch rather than one a part.
          for (bool closed : {true, false}) {
            Work batch;
            auto flush = [&] {
              if (!batch.triangles.empty()) volume.add(batch.positions, batch.triangles, closed);
              batch = Work();
            };
            for (size_t i = 0; i < parts.size(); ++i) {
              if (parts[i].closed != closed) continue;
              if (batch.triangles.size() + inputs[i].triangles.size() > kVolumeBatch) flush();
              const uint32_t first = static_cast<uint32_t>(batch.positions.size());
              batch.positions.insert(batch.positions.end(), inputs[i].positions.begin(), inputs[i].positions.end());
              for (const Triangle& t : inputs[i].triangles) {
                batch.triangles.push_back({t[0] + first, t[1] + first, t[2] + first});
              }
            }
            flush();
          }
        },
        what, options, source, goals, candidates);
  }
  FitResult chosen = choose(candidates, goals, std::move(result));
  if (chosen.ok && !small.empty()) {
    const bool volume = chosen.changes.back().rfind("remeshed", 0) == 0 ||
                        (chosen.changes.size() > 1 && chosen.changes[chosen.changes.size() - 2].rfind("remeshed", 0) == 0);
    chosen.changes.push_back(partList(small, parts.size()) +
                             (volume ? ": too small to shade on their own, merged into the level set with what "
                                       "they touch"
                                     : ": too small to shade at radius 160, left out") +
                             " (under " + number(kSmallestPartArea) + " square units of surface each)");
  }
  return chosen;
}

}  // namespace

FitResult fitMeshes(const std::vector<Mesh>& meshes, const FitOptions& options) {
  FitResult result;
  auto change = [&](const std::string& line) { result.changes.push_back(line); };

  // Faces that name no vertex, or a position that is not finite, go first.
  std::vector<Work> objects;
  int64_t badFaces = 0, emptyMeshes = 0;
  const std::array<double, 9> up = upTurn(options.up);
  for (const Mesh& mesh : meshes) {
    if (objects.empty() || !options.merge) objects.emplace_back();
    Work& w = objects.back();
    const uint32_t offset = static_cast<uint32_t>(w.positions.size());
    for (const Point& p : mesh.positions) w.positions.push_back(turn(up, p));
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
  if (options.up.axis != 2 || options.up.sign < 0) {
    change(std::string("turned the source's ") + (options.up.sign < 0 ? "-" : "+") + char('x' + options.up.axis) +
           " onto the model's +z, the demo's screen up");
  }

  // Weld, clean, orient.
  int64_t corners = 0, welded = 0;
  Cleaned cleaned;
  Winding winding;
  std::vector<Part> parts;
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
    if (w.triangles.empty()) continue;
    Part part;
    part.closed = o.openShells == 0;
    part.work = std::move(w);
    parts.push_back(std::move(part));
  }
  objects.clear();
  if (emptyMeshes > 0 && !options.merge) {
    change("left out " + plural(emptyMeshes, "mesh", "meshes") + " without triangles");
  }
  if (parts.empty()) {
    result.failure = "no triangles to import: nothing to draw";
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
    change("gave " + plural(winding.openShells, "open shell", "open shells") +
           " a back side of its own (not closed, so no outside to face)");
  }

  // Centre on the box around every vertex and scale into the sphere.
  Point lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const Part& part : parts) {
    for (const Point& p : part.work.positions) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
      }
    }
  }
  const Point centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  double radius = 0;
  for (const Part& part : parts) {
    for (const Point& p : part.work.positions) {
      // hypot: the squares of a tiny mesh's coordinates would underflow.
      const Point d = sub(p, centre);
      radius = std::max(radius, std::hypot(std::hypot(d[0], d[1]), d[2]));
    }
  }
  if (!(radius > 0) || !std::isfinite(radius)) {
    result.failure = "every vertex is at one point: nothing to draw";
    return result;
  }
  const double scale = kFitRadius / radius;
  if (!std::isfinite(scale) || !std::isfinite(scale * radius)) {
    result.failure = "the mesh is too small to scale up (it spans " + std::to_string(radius) +
                     " units); scale it up in the program that made it";
    return result;
  }
  for (Part& part : parts) {
    for (Point& p : part.work.positions) {
      const Point d = sub(p, centre);
      p = {d[0] * scale, d[1] * scale, d[2] * scale};
    }
    part.area = surfaceArea(part.work);
  }
  char line[160];
  std::snprintf(line, sizeof line, "centred (moved by %g, %g, %g) and scaled by %g into radius %d",
                0.0 - centre[0], 0.0 - centre[1], 0.0 - centre[2], scale, kSpinRadius);
  change(line);
  return fitParts(parts, options, std::move(result));
}

FitResult fitInstances(const std::vector<Mesh>& meshes, const std::vector<Instance>& instances,
                       const FitOptions& options) {
  FitResult result;
  const std::array<double, 9> up = upTurn(options.up);
  // Each mesh welded and wound once; its copies are placed as they are
  // rasterised, never stored.
  std::vector<Part> parts(meshes.size());
  for (size_t m = 0; m < meshes.size(); ++m) {
    Work& w = parts[m].work;
    const Mesh& mesh = meshes[m];
    for (const Point& p : mesh.positions) {
      const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) &&
                          std::abs(p[0]) < 1e30 && std::abs(p[1]) < 1e30 && std::abs(p[2]) < 1e30;
      w.positions.push_back(finite ? p : Point{0, 0, 0});
    }
    for (const Triangle& t : mesh.triangles) {
      if (t[0] < mesh.positions.size() && t[1] < mesh.positions.size() && t[2] < mesh.positions.size()) {
        w.triangles.push_back(t);
      }
    }
    w.split.assign(w.positions.size(), 0);
    weldByPosition(w);
    cleanFaces(w.triangles, false);
    compact(w);
    parts[m].closed = orient(w).openShells == 0;
  }
  auto place = [&](const Instance& in, const Point& p) {
    const auto& m = in.transform;
    return turn(up, {m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3], m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7],
                     m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11]});
  };
  auto usable = [&](const Instance& in) {
    if (in.mesh >= parts.size() || parts[in.mesh].work.triangles.empty()) return false;
    for (double v : in.transform) {
      if (!std::isfinite(v) || std::abs(v) > 1e30) return false;
    }
    return true;
  };
  // Two passes over the placed vertices: the box, then the farthest point.
  Point lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  int64_t placed = 0, expanded = 0;
  for (const Instance& in : instances) {
    if (!usable(in)) continue;
    ++placed;
    expanded += static_cast<int64_t>(parts[in.mesh].work.triangles.size());
    for (const Point& p : parts[in.mesh].work.positions) {
      const Point q = place(in, p);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], q[k]);
        hi[k] = std::max(hi[k], q[k]);
      }
    }
  }
  if (placed == 0) {
    result.failure = "no triangles to import: nothing to draw";
    return result;
  }
  const Point centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  double radius = 0;
  for (const Instance& in : instances) {
    if (!usable(in)) continue;
    for (const Point& p : parts[in.mesh].work.positions) radius = std::max(radius, norm(sub(place(in, p), centre)));
  }
  if (!(radius > 0) || !std::isfinite(kFitRadius / radius)) {
    result.failure = "every vertex is at one point: nothing to draw";
    return result;
  }
  const double scale = kFitRadius / radius;
  auto fitted = [&](const Instance& in, const Point& p) {
    const Point d = sub(place(in, p), centre);
    return Point{d[0] * scale, d[1] * scale, d[2] * scale};
  };
  // The copies in batches: placed, then rasterised into the level set (and
  // the outline), then forgotten.
  auto eachBatch = [&](const std::function<void(const Work&, bool closed)>& use) {
    Work batch;
    uint32_t batchMesh = UINT32_MAX;
    auto flush = [&] {
      if (!batch.triangles.empty()) use(batch, parts[batchMesh].closed);
      batch = Work();
    };
    for (const Instance& in : instances) {
      if (!usable(in)) continue;
      const Work& w = parts[in.mesh].work;
      if (in.mesh != batchMesh || batch.triangles.size() + w.triangles.size() > kVolumeBatch) {
        flush();
        batchMesh = in.mesh;
      }
      const uint32_t first = static_cast<uint32_t>(batch.positions.size());
      for (const Point& p : w.positions) batch.positions.push_back(fitted(in, p));
      for (const Triangle& t : w.triangles) batch.triangles.push_back({t[0] + first, t[1] + first, t[2] + first});
    }
    flush();
  };
  Frame frame;
  frame.centre = {0, 0, 0};
  double area = 0;
  // The outline's frame is the box's centre (the origin now) and the
  // farthest point (at the fitted radius).
  frame.radius = kFitRadius;
  Silhouettes source(kSilhouetteSize, frame);
  eachBatch([&](const Work& batch, bool) {
    source.add(batch.positions, batch.triangles);
    area += surfaceArea(batch);
  });
  result.changes.push_back("placed " + plural(placed, "copy", "copies") + " of " +
                           plural(int64_t(meshes.size()), "mesh", "meshes") + " (" +
                           plural(expanded, "triangle", "triangles") +
                           " if expanded) straight into a level set, one batch of copies at a time");
  Goals goals;
  goals.faces = std::min<int64_t>(quality_margins::kFewestFaces, static_cast<int64_t>(area / kSmallestFaceArea));
  goals.asked = options.triangles;
  std::vector<Candidate> candidates;
  volumeCandidates(
      [&](LevelSet& volume) {
        eachBatch([&](const Work& batch, bool closed) { volume.add(batch.positions, batch.triangles, closed); });
      },
      "the scene", options, source, goals, candidates);
  return choose(candidates, goals, std::move(result));
}

}  // namespace marshook::import
