// The fitting stage on plain lists, as the fuzzer feeds it: whatever it is
// given, it fits what it can and says why where it cannot.

#include "import/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace marshook::import {
namespace {

// A regular tetrahedron of side about 2, wound outward.
Mesh tetrahedron(double scale = 1) {
  Mesh m;
  m.positions = {{scale, scale, scale}, {scale, -scale, -scale}, {-scale, scale, -scale}, {-scale, -scale, scale}};
  m.triangles = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  return m;
}

TEST(Fit, WhatCannotBeFittedIsRefusedWithAReason) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Mesh point;
  point.positions = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  point.triangles = {{0, 1, 2}};
  Mesh flat;  // three distinct vertices in a row
  flat.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  flat.triangles = {{0, 1, 2}};
  Mesh missing;
  missing.positions = {{0, 0, 0}};
  missing.triangles = {{0, 1, 2}, {7, 8, 9}};
  Mesh infinite = tetrahedron();
  infinite.positions[0] = {inf, 0, 0};
  infinite.positions[1] = {nan, 0, 0};
  infinite.triangles = {{0, 1, 2}, {1, 2, 3}};
  Mesh speck = tetrahedron(1e-310);  // below the smallest normal double
  Mesh tiny = tetrahedron(1e-300);
  struct Case {
    const char* name;
    std::vector<Mesh> meshes;
    const char* failure;
  };
  const Case cases[] = {
      {"no meshes", {}, "no triangles to import"},
      {"every corner at one point", {point}, "no triangles to import"},
      {"corners naming missing vertices", {missing}, "no triangles to import"},
      {"corners at infinite or undefined positions", {infinite}, "no triangles to import"},
      {"a speck too small to scale", {speck}, "the mesh is too small to scale up"},
  };
  for (const Case& c : cases) {
    const FitResult fit = fitMeshes(c.meshes, {});
    EXPECT_FALSE(fit.ok) << c.name;
    EXPECT_EQ(fit.failure.rfind(c.failure, 0), 0u) << c.name << ": " << fit.failure;
  }
  EXPECT_TRUE(fitMeshes({tiny}, {}).ok) << "a tiny mesh that can be scaled up is";
}

TEST(Fit, BadFacesGoAndTheRestIsFitted) {
  Mesh m = tetrahedron(1000);
  m.triangles.push_back({0, 1, 99});  // names no vertex
  m.triangles.push_back({2, 2, 3});   // collapsed
  m.triangles.push_back({1, 2, 0});   // the first face again, from another corner
  const FitResult fit = fitMeshes({m}, {});
  ASSERT_TRUE(fit.ok) << fit.failure;
  EXPECT_TRUE(fit.measures.outward());
  EXPECT_TRUE(fit.measures.hardBreaks.empty());
  EXPECT_EQ(fit.triangles, fit.measures.faces);
  // Four faces far too large, split until the fills can take them.
  EXPECT_GT(fit.triangles, 4);
  std::string changes;
  for (const std::string& line : fit.changes) changes += line + "\n";
  for (const char* expected : {"dropped 1 face naming a missing", "removed 1 face without three distinct corners",
                               "removed 1 repeated face", "split faces too large"}) {
    EXPECT_NE(changes.find(expected), std::string::npos) << expected << " in\n" << changes;
  }
}

// Faces that no fill can draw as they are still come out as a model that
// passes: collinear corners (a face without area) and a long sliver that
// rounds to nothing once scaled are remeshed through the level set into a
// thin closed tube, with or without a count asked for.
TEST(Fit, FacesTooThinToDrawStillComeOut) {
  const Mesh line{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}};
  const Mesh sliver{{{0, 2, -4}, {0, 0, -3}, {-2, -2048, -4}}, {{0, 1, 2}}};
  for (const Mesh& mesh : {line, sliver}) {
    for (int64_t triangles : {0, 10}) {
      FitOptions options;
      options.triangles = triangles;
      const FitResult result = fitMeshes({mesh}, options);
      ASSERT_TRUE(result.ok) << result.failure;
      EXPECT_TRUE(result.measures.hardBreaks.empty());
      EXPECT_TRUE(result.measures.closed());
      bool remeshed = false;
      for (const std::string& change : result.changes) remeshed = remeshed || change.rfind("remeshed", 0) == 0;
      EXPECT_TRUE(remeshed);
    }
  }
}

}  // namespace
}  // namespace marshook::import
