#pragma once

// Measures a model the way the smooth phases see it: spun by the smooth pass
// at every angle pair the two phases use, and held against the limits of the
// passes' arithmetic (hard limits: past them the fills leave their tables,
// divide by zero or wrap) and against the margins the demo's own model keeps
// (quality: past them the model still plays, but shows facets or is small).

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace marshook {

// The spinning model's view: distance 400, both angles stepping by 3 from
// polar 67 and azimuth -61, so 256 angle pairs recur forever.
constexpr int32_t kSpinDistance = 400;
constexpr int32_t kSpinAnglePairs = 256;
constexpr int32_t kSpinFirstPolar = 67;
constexpr int32_t kSpinFirstAzimuth = -61;
constexpr int32_t kSpinAngleStep = 3;
// The sphere the demo's own model fills, and the one an import is fitted to.
constexpr int32_t kSpinRadius = 160;

// The hard limits, from the passes' arithmetic.
namespace hard_limits {
// The placement's products and their sums are 32-bit: coordinates minus the
// eye within this.
constexpr int32_t kPlacementRange = 16383;
// Depth accumulators are 16.16 and span steps are shifted by 17: depths stay
// within 16 bits, and a corner must be in front of the eye (at or behind it
// the projection divides by 1 and throws it far off the screen).
constexpr int32_t kFarthestDepth = -16383;
constexpr int32_t kNearestDepth = -1;
// Every pixel of a span lies within the columns that have frame offsets.
constexpr int32_t kLeftColumn = -160;
constexpr int32_t kRightColumn = 159;
// The running average of vertex normals sums two face normals in 32 bits.
constexpr int64_t kFaceNormalComponent = int64_t{1} << 30;
// Gouraud corner intensity: the square-root table's entry 0 is 0 (a zero
// divisor below 256) and the table ends at 60000 << 8.
constexpr int64_t kShortestGouraudNormalSquared = 256;
constexpr int64_t kLongestGouraudNormalSquared = 60000 * 256 - 1;
// Per-pixel colour: below a squared length of 256 the table length is 0 (a
// zero divisor) or so coarse that the colour passes 255 and wraps; the table
// ends at a squared length of 2,560,000. The normals the fill interpolates
// are truncated in two stages (edges, then spans), each by less than 2 per
// component, so the exact interpolated lengths keep 8 units from both ends.
constexpr double kShortestPixelNormal = 16 + 8;
constexpr double kLongestPixelNormal = 1600 - 8;
}  // namespace hard_limits

// The quality margins of the demo's own spinning model.
namespace quality_margins {
constexpr int32_t kObjects = 1;
constexpr int32_t kFewestFaces = 1500;
constexpr double kWidestCornerNormalAngle = 45;  // degrees, between a drawn face's vertex normals
}  // namespace quality_margins

enum class HardLimit {
  kPlacementRange,
  kDepthRange,
  kScreenColumns,
  kFaceNormalRange,
  kGouraudNormalShort,
  kGouraudNormalLong,
  kPixelNormalShort,
  kPixelNormalLong,
};

// What a limit keeps, in a few words for a warning line.
const char* describeHardLimit(HardLimit limit);

// The first place where a limit breaks.
struct HardLimitBreak {
  HardLimit limit;
  int32_t object = 0;
  int32_t item = 0;       // the face, or the vertex for placement and depth
  int32_t anglePair = 0;  // 0 to kSpinAnglePairs - 1
  std::string detail;     // the value that breaks it
};

struct ModelMeasures {
  // In model space.
  int32_t objects = 0;
  int64_t faces = 0;
  int64_t vertices = 0;
  int64_t nonTriangles = 0;     // faces of a corner count other than 3
  int64_t faceless = 0;         // faces without area
  int64_t repeatedPositions = 0;  // vertices at the position of an earlier one of their object
  int64_t openObjects = 0;      // objects with an edge not run back by exactly one face (ends matched by position)
  int64_t inwardObjects = 0;    // closed objects whose faces enclose a negative volume
  double radius = 0;            // of the farthest vertex from the origin
  double largestDoubledArea = 0;  // the longest model-space face normal

  // At every angle pair of the smooth phases, over the faces the fills get
  // (those clockwise on the screen): the shortest and longest face and
  // corner normal, and the widest angle between two corner normals of one
  // face, in degrees.
  double shortestNormal = 0;
  double longestNormal = 0;
  double widestCornerAngle = 0;
  int64_t drawnFaces = 0;  // summed over the angle pairs
  // What the hard limits of the fills bound, over the same faces: the
  // shortest and longest vertex normal at a corner, and the shortest normal
  // the per-pixel fill interpolates between them.
  double shortestCornerNormal = 0;
  double longestCornerNormal = 0;
  double shortestInterpolatedNormal = 0;

  std::vector<HardLimitBreak> hardBreaks;  // the first break of each limit broken

  bool closed() const { return openObjects == 0; }
  bool outward() const { return openObjects == 0 && inwardObjects == 0; }
};

// Measures the model, spinning it through every angle pair with the smooth
// pass (its per-frame working fields are rewritten; nothing is drawn). With
// `stopAtFirstBreak` it stops after the first angle pair that breaks a hard
// limit, and the figures cover the pairs measured so far.
ModelMeasures measureModel(Model& model, bool stopAtFirstBreak = false);

// For a model given to the player, the recorder or the benchmark: one
// warning line on stderr naming the first hard limit the model breaks, if it
// breaks one (true then). Checks the angle pairs only up to that break, so a
// model far too fine says so at once.
bool warnOfHardLimits(const char* fileName, Model& model);

// One line per quality margin the measures miss, for warnings.
std::vector<std::string> qualityShortfalls(const ModelMeasures& measures);

// A break in words: "vertex normal of length 3.2 at angle pair 7 (object 0,
// face 12), where the smooth fills need ...".
std::string describeBreak(const HardLimitBreak& limitBreak);

}  // namespace marshook
