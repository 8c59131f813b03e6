// The demo's own models and palettes, as committed in data/: every model is
// a closed, outward-wound solid of triangles of sizes the passes can shade,
// and the spinning model keeps its normals inside the smooth fills' tables
// at every angle the demo turns it to.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/camera.h"
#include "geometry/model_check.h"
#include "geometry/placement.h"
#include "geometry/smooth_pass.h"
#include "model/model.h"

namespace marshook {
namespace {

const std::filesystem::path kDataDir = MARSHOOK_DATA_DIR;

constexpr const char* kLetterFiles[] = {"m.3d1", "a.3d1", "r.3d1", "s.3d1", "h.3d1", "o.3d1", "k.3d1"};
constexpr const char* kTourFile = "tour.3d1";
constexpr const char* kPaletteFiles[] = {"gray256.pal", "blueg.pal", "bluep.pal"};

// Twice the largest face area: a margin under the 46,341 at which the flat
// shade's squared length leaves 32 bits, for the stretch of the placement.
constexpr int64_t kMaxDoubledArea = 40000;
// Letters taller than this reach the eye in the nearest frames of the
// letter phase.
constexpr int32_t kMinLetterHeight = 120;
constexpr int32_t kMaxLetterHeight = 170;
// The spinning model, in view space at every angle of its two phases:
// normals long enough that their table lengths have some precision and the
// colour divisors stay far from zero, short enough that interpolated normals
// stay inside the per-pixel fill's square-root table (1,600).
constexpr double kMinNormal = 150;
constexpr double kMaxNormal = 1300;
constexpr double kMaxCornerNormalAngle = quality_margins::kWidestCornerNormalAngle;
constexpr int64_t kTourRadius = kSpinRadius;
constexpr size_t kMinTourFaces = quality_margins::kFewestFaces;

std::vector<std::string> modelFilesInData() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kDataDir)) {
    if (entry.path().extension() == ".3d1") names.push_back(entry.path().filename().string());
  }
  return names;
}

// A loaded model checked for a clean load: nothing on stderr, one object.
struct LoadedModel {
  std::unique_ptr<Model> model;
  std::string errors;

  explicit LoadedModel(const std::string& name) {
    ::testing::internal::CaptureStderr();
    model = std::make_unique<Model>((kDataDir / name).string().c_str());
    errors = ::testing::internal::GetCapturedStderr();
  }
};

struct Vec64 {
  int64_t x, y, z;
};

Vec64 widen(const Vec3& v) { return {v.x, v.y, v.z}; }
int64_t dot64(const Vec64& a, const Vec64& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec3& v) {
  return std::sqrt(static_cast<double>(dot64(widen(v), widen(v))));
}

TEST(DataFiles, EveryFileTheDemoLoadsIsThere) {
  for (const char* name : kLetterFiles) EXPECT_TRUE(std::filesystem::exists(kDataDir / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(kDataDir / kTourFile));
  for (const char* name : kPaletteFiles) EXPECT_TRUE(std::filesystem::exists(kDataDir / name)) << name;
}

TEST(DataFiles, EveryModelIsAClosedOutwardSolidOfTriangles) {
  const std::vector<std::string> names = modelFilesInData();
  ASSERT_FALSE(names.empty()) << "no .3d1 files in " << kDataDir;
  for (const std::string& name : names) {
    LoadedModel loaded(name);
    EXPECT_EQ(loaded.errors, "") << name;
    ASSERT_EQ(loaded.model->objectCount, 1) << name;
    const ModelMeasures measures = measureModel(*loaded.model);
    EXPECT_EQ(measures.nonTriangles, 0) << name << " (the passes draw corners 0 to 2 only)";
    EXPECT_EQ(measures.repeatedPositions, 0) << name;
    EXPECT_EQ(measures.faceless, 0) << name;
    EXPECT_TRUE(measures.closed()) << name;
    EXPECT_TRUE(measures.outward()) << name;
    EXPECT_LT(measures.largestDoubledArea, kMaxDoubledArea) << name << " has a face too large for the flat shade";
  }
}

TEST(DataFiles, LettersAreUprightSlabsCentredOnTheOrigin) {
  for (const char* name : kLetterFiles) {
    LoadedModel loaded(name);
    ASSERT_EQ(loaded.model->objectCount, 1) << name;
    const ModelObject& object = loaded.model->objects[0];
    Vec3 lo = object.objectVertices[0], hi = lo;
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      const Vec3& p = object.objectVertices[v];
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    EXPECT_GE(hi.z - lo.z, kMinLetterHeight) << name;
    EXPECT_LE(hi.z - lo.z, kMaxLetterHeight) << name;
    // Thinner along y than across: the face looks towards +y.
    EXPECT_LT(hi.y - lo.y, hi.x - lo.x) << name;
    EXPECT_LT(hi.y - lo.y, hi.z - lo.z) << name;
    for (int32_t mid : {lo.x + hi.x, lo.y + hi.y, lo.z + hi.z}) EXPECT_LE(std::abs(mid), 1) << name;
  }
}

// Every frame of the letter phase, as the demo places the letters: a face
// that passes the view-volume test has all three corners in front of the eye
// (a corner at or behind it is projected as if at depth 1, far off the
// screen), and its normal stays inside the flat shade's 32-bit lengths.
TEST(DataFiles, NoLetterFaceReachesTheEyeInTheLetterPhase) {
  constexpr const char* kLineUp[] = {"m.3d1", "a.3d1", "r.3d1", "s.3d1", "h.3d1", "o.3d1", "o.3d1", "k.3d1"};
  const Camera camera{100};
  int64_t facesTested = 0;
  for (int k = 0; k < 8; ++k) {
    LoadedModel loaded(kLineUp[k]);
    ASSERT_EQ(loaded.model->objectCount, 1) << kLineUp[k];
    ModelObject& object = loaded.model->objects[0];
    for (int32_t n = 1; n <= 52; ++n) {
      const int32_t angle = 34 + n - 5 * k;
      const Vec3 position{250 + 150 * k - 28 * n, 150 * k - 25 * n, -150 - 150 * k + 28 * n};
      placeVertices(object, eyeOffset(380, angle, angle), angle, angle);
      for (int32_t v = 0; v < object.vertexCount; ++v) object.viewVertices[v] = object.viewVertices[v] + position;
      for (int32_t f = 0; f < object.faceCount; ++f) {
        const Face& face = object.faces[f];
        bool inView = false;
        for (int c = 0; c < 3 && !inView; ++c) inView = inViewVolume(camera, *face.viewCorners[c]) != 0;
        if (!inView) continue;
        ++facesTested;
        for (int c = 0; c < 3; ++c) {
          EXPECT_LT(face.viewCorners[c]->y, 0) << kLineUp[k] << " frame " << n << " face " << f;
        }
        const Vec3& c0 = *face.viewCorners[0];
        const Vec3 normal = cross(*face.viewCorners[1] - c0, *face.viewCorners[2] - c0);
        EXPECT_LT(length(normal), 46341) << kLineUp[k] << " frame " << n << " face " << f;
      }
    }
  }
  EXPECT_GT(facesTested, 0);
}

TEST(DataFiles, TourIsLargeSmoothAndFitsItsSphere) {
  LoadedModel loaded(kTourFile);
  ASSERT_EQ(loaded.model->objectCount, 1);
  const ModelObject& object = loaded.model->objects[0];
  EXPECT_GE(static_cast<size_t>(object.faceCount), kMinTourFaces);
  for (int32_t v = 0; v < object.vertexCount; ++v) {
    const Vec64 p = widen(object.objectVertices[v]);
    EXPECT_LE(dot64(p, p), kTourRadius * kTourRadius) << "vertex " << v;
  }
}

// At every angle pair of phases 2 and 3 the spinning model keeps inside the
// hard limits of the smooth fills, with the demo's margins to spare.
TEST(DataFiles, TourNormalsStayInsideTheSmoothFillsAtEveryAngle) {
  LoadedModel loaded(kTourFile);
  ASSERT_EQ(loaded.model->objectCount, quality_margins::kObjects);
  const ModelMeasures measures = measureModel(*loaded.model);
  for (const HardLimitBreak& broken : measures.hardBreaks) ADD_FAILURE() << describeBreak(broken);
  EXPECT_EQ(qualityShortfalls(measures), std::vector<std::string>{});
  EXPECT_GT(measures.drawnFaces, 0);
  EXPECT_GE(measures.shortestNormal, kMinNormal);
  EXPECT_LE(measures.longestNormal, kMaxNormal);
  EXPECT_LE(measures.widestCornerAngle, kMaxCornerNormalAngle);
  RecordProperty("ShortestNormal", std::to_string(measures.shortestNormal));
  RecordProperty("LongestNormal", std::to_string(measures.longestNormal));
  RecordProperty("WidestCornerAngle", std::to_string(measures.widestCornerAngle));
}

TEST(DataFiles, PalettesAre768BytesWithABlackBackground) {
  for (const char* name : kPaletteFiles) {
    std::ifstream file(kDataDir / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 768u) << name;
    EXPECT_EQ(bytes.substr(0, 3), std::string(3, '\0')) << name << ": colour 0 is the cleared frame";
  }
}

// Brighter shades and intensities get brighter colours: grey stays grey,
// and every component of the two blue ramps rises (the per-pixel one from
// side-on, 65, to facing the eye, 195).
TEST(DataFiles, PaletteRampsRiseWithTheShade) {
  struct Ramp {
    const char* name;
    int first, last;
  };
  for (const Ramp& ramp : {Ramp{"gray256.pal", 0, 254}, Ramp{"blueg.pal", 0, 254}, Ramp{"bluep.pal", 65, 195}}) {
    std::ifstream file(kDataDir / ramp.name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), 768u) << ramp.name;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (int i = ramp.first; i < ramp.last; ++i) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_LE(bytes[3 * i + c], bytes[3 * i + 3 + c]) << ramp.name << " colour " << i << " component " << c;
      }
    }
    EXPECT_GT(bytes[3 * ramp.last + 2], bytes[3 * ramp.first + 2] + 128) << ramp.name << ": too little range";
  }
  std::ifstream file(kDataDir / "gray256.pal", std::ios::binary);
  const std::string gray((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(gray.size(), 768u);
  for (int i = 0; i < 256; ++i) {
    EXPECT_TRUE(gray[3 * i] == gray[3 * i + 1] && gray[3 * i] == gray[3 * i + 2]) << "gray256.pal colour " << i;
  }
}

}  // namespace
}  // namespace marshook
