// The model check on small solids made to break one hard limit each, next to
// one that keeps them all.

#include "geometry/model_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/model.h"

namespace marshook {
namespace {

// The points are unit-sphere positions kept as doubles; they become whole-number coordinates only
// when modelText scales them by a radius.
struct Solid {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> faces;
};

// An octahedron split `levels` times into four, pushed out onto a sphere:
// closed and wound outward.
Solid sphere(int levels) {
  Solid s{{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
          {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}}};
  // Each level turns one face into four, giving 8 * 4^levels faces: 8 at level 0, 128 at 2, 2,048
  // at 4 and 8,192 at 5.
  for (int level = 0; level < levels; ++level) {
    // Remembers the midpoint made for each edge in this level. Two faces that share an edge must
    // get the same point index; with a point of its own for each face, the halves of the edge
    // would no longer be shared and the solid would come apart in its indices.
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      // Neighbouring faces with the same winding walk their common edge in opposite directions, so
      // (a, b) and (b, a) must give one key.
      const auto key = std::minmax(a, b);
      const auto found = middle.find(key);
      if (found != middle.end()) return found->second;
      std::array<double, 3> p;
      for (int k = 0; k < 3; ++k) p[k] = (s.points[a][k] + s.points[b][k]) / 2;
      const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      // The middle of a chord lies inside the sphere: (1, 0, 0) and (0, 1, 0) give (0.5, 0.5, 0)
      // of length 0.707, which this moves out to (0.707, 0.707, 0).
      for (double& c : p) c /= l;
      s.points.push_back(p);
      return middle[key] = static_cast<int>(s.points.size()) - 1;
    };
    std::vector<std::array<int, 3>> faces;
    for (const auto& f : s.faces) {
      const int ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
      // The three corner pieces and the middle one all list their corners in the parent's turning
      // direction, so the winding stays outward.
      faces.push_back({f[0], ab, ca});
      faces.push_back({ab, f[1], bc});
      faces.push_back({ca, bc, f[2]});
      faces.push_back({ab, bc, ca});
    }
    s.faces = faces;
  }
  return s;
}

// Writes the solid as a model text with one object. Scaling comes before rounding, so at radius
// 150 a coordinate of 0.7071 is written as 106.
std::string modelText(const Solid& s, double radius) {
  std::string text = "1\nball vertices " + std::to_string(s.points.size()) + "\nfaces " +
                     std::to_string(s.faces.size()) + "\npoints\n";
  for (size_t v = 0; v < s.points.size(); ++v) {
    text += std::to_string(v) + " :";
    for (double c : s.points[v]) text += " " + std::to_string(std::lround(c * radius));
    text += "\n";
  }
  text += "polygons\n";
  for (size_t f = 0; f < s.faces.size(); ++f) {
    text += std::to_string(f) + " : 3 0 " + std::to_string(s.faces[f][0]) + " " + std::to_string(s.faces[f][1]) +
            " " + std::to_string(s.faces[f][2]) + " 0\n";
  }
  return text;
}

// Looks for one limit among all the breaks, so a solid may break further limits without failing
// its case.
bool breaks(const ModelMeasures& m, HardLimit limit) {
  return std::any_of(m.hardBreaks.begin(), m.hardBreaks.end(),
                     [&](const HardLimitBreak& b) { return b.limit == limit; });
}

TEST(ModelCheck, EachHardLimitBreaksWhereThePassesArithmeticSays) {
  const Solid coarse = sphere(0), fine = sphere(4), finer = sphere(5);
  // A face and the same face turned over: their normals cancel at every corner.
  const std::string sheet = "1\nsheet vertices 3\nfaces 2\npoints\n0 : -100 0 -80\n1 : 100 0 -80\n2 : 0 0 90\n"
                            "polygons\n0 : 3 0 0 1 2 0\n1 : 3 0 0 2 1 0\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<HardLimit> limits;
  };
  const Case cases[] = {
      {"eight faces at radius 150: normals past both tables", modelText(coarse, 150),
       {HardLimit::kGouraudNormalLong, HardLimit::kPixelNormalLong}},
      {"8,192 faces at radius 60: normals too short", modelText(finer, 60),
       {HardLimit::kGouraudNormalShort, HardLimit::kPixelNormalShort}},
      {"radius 300: past the screen's columns", modelText(fine, 300), {HardLimit::kScreenColumns}},
      {"radius 450: round behind the eye", modelText(fine, 450), {HardLimit::kDepthRange}},
      {"radius 20,000: past the placement's range", modelText(coarse, 20000), {HardLimit::kPlacementRange}},
      {"a two-sided sheet", sheet, {HardLimit::kPixelNormalShort}},
  };
  for (const Case& c : cases) {
    Model model(c.name, c.text);
    ASSERT_EQ(model.objectCount, 1) << c.name;
    // Every limit here breaks at the first angle pair.
    const ModelMeasures m = measureModel(model, true);
    for (HardLimit limit : c.limits) {
      EXPECT_TRUE(breaks(m, limit)) << c.name << ": expected " << describeHardLimit(limit);
    }
  }

  Model good("good", modelText(fine, 150));
  const ModelMeasures m = measureModel(good);
  for (const HardLimitBreak& b : m.hardBreaks) ADD_FAILURE() << describeBreak(b);
  EXPECT_TRUE(m.outward());
  EXPECT_EQ(m.faces, 2048);
  EXPECT_GT(m.drawnFaces, 0);
  // The two bounds differ in kind: a normal exactly as long as the lower bound passes, while one
  // that reaches the upper bound fails.
  EXPECT_GE(m.shortestInterpolatedNormal, hard_limits::kShortestPixelNormal);
  EXPECT_LT(m.longestCornerNormal, hard_limits::kLongestPixelNormal);
}

TEST(ModelCheck, ClosureAndWindingAreMeasured) {
  Solid inward = sphere(2);
  // Swapping two corners turns every face over but leaves each edge shared by the same two faces,
  // so the solid stays closed.
  for (auto& f : inward.faces) std::swap(f[1], f[2]);
  Solid open = sphere(2);
  // Without one face, three edges belong to a single face. The remaining faces are still wound
  // outward, yet outward() is expected to be false as well, so it can't be read as a statement on
  // winding alone.
  open.faces.pop_back();
  struct Case {
    const char* name;
    Solid solid;
    bool closed, outward;
  };
  for (const Case& c : {Case{"outward", sphere(2), true, true}, Case{"inward", inward, true, false},
                        Case{"open", open, false, false}}) {
    Model model(c.name, modelText(c.solid, 150));
    const ModelMeasures m = measureModel(model);
    EXPECT_EQ(m.closed(), c.closed) << c.name;
    EXPECT_EQ(m.outward(), c.outward) << c.name;
  }
}

TEST(ModelCheck, AWarningNamesTheFileAndTheLimitInOneLine) {
  Model bad("bad.3d1", modelText(sphere(0), 150));
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(warnOfHardLimits("bad.3d1", bad));
  const std::string line = ::testing::internal::GetCapturedStderr();
  // A search backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(line.rfind("bad.3d1: warning: ", 0), 0u) << line;
  EXPECT_NE(line.find("square-root table"), std::string::npos) << line;
  // This solid breaks both the Gouraud and the pixel normal limit, as the first test shows, and
  // still gets a single line.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

  Model good("good.3d1", modelText(sphere(4), 150));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(warnOfHardLimits("good.3d1", good));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace marshook
