#include "import/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "import/mesh_repair.h"
#include "model/model.h"

namespace marshook::import {

std::string modelText(const std::vector<FitObject>& objects);

namespace {

// The fitted model stays this far inside the demo's sphere, so that rounding
// to integers (at most 0.87 units) cannot carry a vertex out of it.
constexpr double kFitRadius = kSpinRadius - 1;
// The search for a count starts no higher than this: at radius 160 no closed
// model keeps normals long enough with more triangles.
constexpr int64_t kSearchCeiling = 16384;
constexpr int64_t kSearchFloor = 16;

std::string withCommas(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return (n < 0 ? "-" : "") + digits;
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

FitResult fitInstances(const std::vector<Mesh>&, const std::vector<Instance>&, const FitOptions&) {
  FitResult result;
  result.failure = "the scene places its meshes too many times to expand";
  return result;
}

}  // namespace marshook::import
