/*
 * Runs the smooth-shaded object pass on small models and checks both what it leaves in the model's
 * arrays and what it draws. Each model is written out as text, loaded from a scratch file and kept
 * by the fixture, so a model must be in place before the pass is run. The pass fills view
 * vertices, screen vertices and normals, which the faces reach through corner pointers, and draws
 * into the global depth and colour buffers. Tests that compare pictures clear those buffers
 * between drawings and use the fills themselves, or slower literal ones, as the reference.
 */
#include "geometry/smooth_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "display/surface.h"
#include "geometry/placement.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"
#include "support/headless_display.h"
#include "support/literal_smooth_fills.h"
#include "support/smooth_triangle.h"

namespace marshook {
namespace {

struct ObjectLayout {
  std::vector<Vec3> vertices;
  std::vector<std::vector<int>> faces;  // corner indices, three or four
};

// Writes the objects one after another behind their count. Corner indices start again from 0 in
// each object, and a face line gives its corner count first, so faces with three and four corners
// can be mixed.
std::string modelText(const std::vector<ObjectLayout>& objects) {
  std::string text = std::to_string(objects.size()) + "\n";
  for (const ObjectLayout& o : objects) {
    text += "piece vertices " + std::to_string(o.vertices.size()) + "\nfaces " +
            std::to_string(o.faces.size()) + "\npoints\n";
    for (size_t i = 0; i < o.vertices.size(); ++i) {
      const Vec3& v = o.vertices[i];
      text += std::to_string(i) + " : " + std::to_string(v.x) + " " + std::to_string(v.y) + " " +
              std::to_string(v.z) + "\n";
    }
    text += "polygons\n";
    for (size_t i = 0; i < o.faces.size(); ++i) {
      text += std::to_string(i) + " : " + std::to_string(o.faces[i].size()) + " 0";
      for (int c : o.faces[i]) text += " " + std::to_string(c);
      text += " 0\n";
    }
  }
  return text;
}

// Distance 0 and both angles a quarter turn put the eye at the model's
// origin looking along -y: view space is object space, so the face normals
// are the cross products of the edges as written.
constexpr int32_t kDistance = 0;
constexpr int32_t kPolar = 64;
constexpr int32_t kAzimuth = 64;
// Points in front of the eye have negative y here, so this light lies along the direction in which
// a face turned to the eye has its normal.
const Vec3 kLight{0, 200, 0};

class SmoothPassTest : public testing::HeadlessDisplayTest {
 protected:
  // Replaces the fixture's model, so a reference from an earlier call is dead after the next one.
  Model& load(const std::vector<ObjectLayout>& objects) {
    model_ = std::make_unique<Model>(
        testing::writeScratchFile("model.3d1", modelText(objects)).c_str());
    return *model_;
  }
  void pass(int32_t shadingType, const Vec3& position = {}) {
    smoothObjectPass(camera_, kDistance, kPolar, kAzimuth, position, *model_, kLight, shadingType);
  }
  // Both buffers must be reset together: depths left by an earlier drawing could hide pixels of
  // the next one. The count is in elements, so it serves the 16-bit depths as well as the 8-bit
  // colours.
  static void clearSurface() {
    std::fill_n(zBuffer, kFrameBytes, kDepthReset);
    std::fill_n(backBuffer, kFrameBytes, 0);
  }
  static bool surfaceIsClear() {
    return std::all_of(zBuffer, zBuffer + kFrameBytes, [](int16_t d) { return d == kDepthReset; }) &&
           std::all_of(backBuffer, backBuffer + kFrameBytes, [](uint8_t c) { return c == 0; });
  }
  // Copies the colours only, so comparing two of these says nothing about depth.
  static std::vector<uint8_t> frame() { return {backBuffer, backBuffer + kFrameBytes}; }

  Camera camera_{100};
  std::unique_ptr<Model> model_;
};

// The average depends on face order. Vertex 0 gets (0, 100, 0), then (0, 50, 50) with the second
// face, then (50, 25, 25) with the third; a plain mean of the three would be (33, 33, 33).
TEST_F(SmoothPassTest, VertexNormalsAreARunningHalvingAverageInFaceOrder) {
  const Vec3 p{0, -300, 0}, q{100, -400, 50}, r{-50, -350, -60}, s{0, -500, -100};
  ObjectLayout first;
  first.vertices = {p, p + Vec3{0, 0, 10}, p + Vec3{10, 0, 0}, p + Vec3{0, 10, 0},
                    // used by one face only
                    q, q + Vec3{0, 0, 10}, q + Vec3{10, 0, 0},
                    // (-3, 5, -1), then a face with normal (0, 0, 0)
                    r, r + Vec3{-3, -2, -1}, r + Vec3{-2, -1, 1}, r + Vec3{1, 0, 0},
                    r + Vec3{2, 0, 0},
                    // the fourth corner of a four-cornered face, and a vertex no face uses
                    q + Vec3{5, 5, 5}, q + Vec3{9, 9, 9}};
  first.faces = {{0, 1, 2},  // (0, 100, 0)
                 {0, 2, 3},  // (0, 0, 100)
                 {0, 3, 1},  // (100, 0, 0)
                 {4, 5, 6, 12},
                 {7, 8, 9},
                 {7, 10, 11}};
  // A second object: (31999, 0, 0) and (32001, 0, 0) average to exactly
  // 32000, which reads as unset, so the third face's normal replaces it.
  ObjectLayout second;
  second.vertices = {s,
                     s + Vec3{0, 11, 0},   s + Vec3{0, 0, 2909},   // 11 * 2909 = 31999
                     s + Vec3{0, 3, 0},    s + Vec3{0, 0, 10667},  // 3 * 10667 = 32001
                     s + Vec3{10, 0, 0},   s + Vec3{0, 10, 0}};
  second.faces = {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}};
  Model& model = load({first, second});
  ASSERT_EQ(model.objectCount, 2);

  // Stale values from an earlier pass, marked as done: the reset must undo them.
  for (int o = 0; o < 2; ++o) {
    for (int i = 0; i < model.objects[o].vertexCount; ++i) {
      // The marks sit in different components: y tells whether a screen vertex is done, x whether
      // a normal is set. Neither 0 nor 7 is the unset value, so without a reset the old positions
      // would stay and the sevens would enter the averages.
      model.objects[o].screenVertices[i] = {12345, 0, 12345};
      model.objects[o].vertexNormals[i] = {7, 7, 7};
    }
  }
  pass(kShadingGouraud);

  const Vec3* normals = model.objects[0].vertexNormals.get();
  EXPECT_EQ(normals[0], (Vec3{50, 25, 25}));
  EXPECT_EQ(normals[1], (Vec3{50, 50, 0}));
  EXPECT_EQ(normals[2], (Vec3{0, 50, 50}));
  EXPECT_EQ(normals[3], (Vec3{50, 0, 50}));
  for (int i = 4; i <= 6; ++i) EXPECT_EQ(normals[i], (Vec3{0, 100, 0})) << i;
  EXPECT_EQ(model.objects[0].faces[4].normal, (Vec3{-3, 5, -1}));
  // The zero normal of the second face still counts as a term: (-3, 5, -1) is halved to (-1.5,
  // 2.5, -0.5) and cut to (-1, 2, 0). An arithmetic shift would give (-2, 2, -1).
  EXPECT_EQ(normals[7], (Vec3{-1, 2, 0}));  // halves truncate toward zero
  EXPECT_EQ(normals[12].x, NOT_PROJECTED) << "a fourth corner takes no normal";
  EXPECT_EQ(normals[13].x, NOT_PROJECTED);
  EXPECT_EQ(model.objects[1].vertexNormals[0], (Vec3{0, 0, 100}));

  // Every object's screen vertices were marked and projected afresh.
  for (int o = 0; o < 2; ++o) {
    const ModelObject& object = model.objects[o];
    for (int f = 0; f < object.faceCount; ++f) {
      for (int k = 0; k < 3; ++k) {
        const Vec3& view = *object.faces[f].viewCorners[k];
        const Vec3& screen = *object.faces[f].screenCorners[k];
        // Integer division, cut toward zero: vertex 4 at (100, -400, 50) lands on (50, 25), and x
        // = -50 at y = -350 gives -28.
        EXPECT_EQ(screen.x, view.x * 200 / -view.y) << o << " " << f << " " << k;
        EXPECT_EQ(screen.z, view.z * 200 / -view.y) << o << " " << f << " " << k;
      }
    }
  }
  // Projection is driven by the faces, so a vertex outside them keeps the mark from the reset.
  EXPECT_EQ(model.objects[0].screenVertices[13].y, NOT_PROJECTED);
}

// A face towards the eye and, sharing its corner 0, a back face.
std::vector<ObjectLayout> frontAndBackFace() {
  // At y = -200 the projection is one to one, so the front face lands on (-20, -20), (-20, 40) and
  // (40, -20): up, then right and down, which is clockwise.
  const Vec3 a{-20, -200, -20};
  ObjectLayout object;
  object.vertices = {a, a + Vec3{0, 0, 60}, a + Vec3{60, 0, 0}, a + Vec3{-30, 30, 0}};
  object.faces = {{0, 1, 2},   // (0, 3600, 0), clockwise on the screen
                  {0, 1, 3}};  // (-1800, -1800, 0), counter-clockwise
  return {object};
}

TEST_F(SmoothPassTest, BackFacesGiveNormalsButAreNotDrawn) {
  Model& model = load(frontAndBackFace());
  for (const int32_t shading : {kShadingGouraud, kShadingNormal}) {
    clearSurface();
    pass(shading);
    const ModelObject& object = model.objects[0];
    EXPECT_EQ(object.faces[1].normal, (Vec3{-1800, -1800, 0}));
    // The back face counts here: (0, 3600, 0) and (-1800, -1800, 0) add up to (-1800, 1800, 0),
    // which is halved. Skipping back faces before the normals are made would change the shading of
    // the front face at this corner.
    EXPECT_EQ(object.vertexNormals[0], (Vec3{-900, 900, 0}));
    EXPECT_EQ(object.vertexNormals[3], (Vec3{-1800, -1800, 0}));
    const std::vector<uint8_t> drawn = frame();
    // Without this, two blank pictures would pass the comparison below.
    EXPECT_FALSE(surfaceIsClear());

    // Exactly the front face, drawn by the fill of the shading type.
    clearSurface();
    // The corner pointers lead into the arrays the pass has just filled, so the direct fill gets
    // the same input and the pictures can differ only in which faces were drawn and by which fill.
    Face& front = model.objects[0].faces[0];
    if (shading == kShadingGouraud) {
      fillGouraudTriangle(front.screenCorners, front.viewCorners, front.normalCorners, &kLight);
    } else {
      fillNormalTriangle(front.screenCorners, front.viewCorners, front.normalCorners, &kLight);
    }
    EXPECT_EQ(frame(), drawn) << "shading " << shading;
  }
}

TEST_F(SmoothPassTest, OtherShadingTypesDrawNothingYetRewriteTheArrays) {
  Model& model = load(frontAndBackFace());
  ModelObject& object = model.objects[0];
  pass(kShadingGouraud);
  const std::vector<Vec3> view(object.viewVertices.get(), object.viewVertices.get() + 4);
  const std::vector<Vec3> screen(object.screenVertices.get(), object.screenVertices.get() + 4);
  const std::vector<Vec3> normals(object.vertexNormals.get(), object.vertexNormals.get() + 4);
  for (const int32_t shading : {0, 1, 2, 5, -3}) {
    for (int i = 0; i < 4; ++i) {
      // Overwrites the results of the Gouraud pass, so a pass that returned early for an unknown
      // shading type would leave these values and fail the comparisons.
      object.viewVertices[i] = object.screenVertices[i] = object.vertexNormals[i] = {1, 2, 3};
    }
    object.faces[0].normal = object.faces[1].normal = {};
    clearSurface();
    pass(shading);
    EXPECT_TRUE(surfaceIsClear()) << "shading " << shading;
    EXPECT_EQ(std::vector<Vec3>(object.viewVertices.get(), object.viewVertices.get() + 4), view);
    EXPECT_EQ(std::vector<Vec3>(object.screenVertices.get(), object.screenVertices.get() + 4),
              screen);
    EXPECT_EQ(std::vector<Vec3>(object.vertexNormals.get(), object.vertexNormals.get() + 4),
              normals);
    EXPECT_EQ(object.faces[0].normal, (Vec3{0, 3600, 0}));
  }
}

TEST_F(SmoothPassTest, ThePositionIsNotApplied) {
  load(frontAndBackFace());
  pass(kShadingNormal);
  const std::vector<uint8_t> centred = frame();
  // If the first picture stayed, a second pass that drew nothing would also compare equal.
  clearSurface();
  pass(kShadingNormal, {80, 0, 40});
  EXPECT_EQ(frame(), centred);
}

TEST_F(SmoothPassTest, TheDemoModelDrawsAsTheLiteralFillsDrawIt) {
  // The fills skip rows and columns that cannot be drawn; over the demo's own
  // model, in both shadings, along the demo's own turn, every frame must be
  // the one the fills give when they walk every row and pixel.
  const std::string path = std::string(MARSHOOK_DATA_DIR) + "/tour.3d1";
  if (!std::ifstream(path)) GTEST_SKIP() << path << " is not there";
  model_ = std::make_unique<Model>(path.c_str());
  ASSERT_GT(model_->objectCount, 0);
  for (const int32_t shading : {kShadingGouraud, kShadingNormal}) {
    const Vec3 light = shading == kShadingGouraud ? Vec3{0, 200, 0} : Vec3{0, 20, 0};
    for (int32_t frame = 0; frame < 400; frame += 13) {
      // Frames go in steps of 13, so both angles move on by 39 each time. They run past 255 and
      // count by their low eight bits: frame 65 has polar 262, the same as 6.
      const int32_t polar = 67 + 3 * frame, azimuth = -61 + 3 * frame;
      clearSurface();
      smoothObjectPass(camera_, 400, polar, azimuth, {}, *model_, light, shading);

      testing::FrameCopy expected;
      std::fill(expected.depth.begin(), expected.depth.end(), kDepthReset);
      for (int32_t o = 0; o < model_->objectCount; ++o) {
        const ModelObject& object = model_->objects[o];
        for (int32_t f = 0; f < object.faceCount; ++f) {
          const Face& face = object.faces[f];
          // The pass does not draw back faces, so the reference has to leave them out too.
          if (!isClockwise(face.screenCorners)) continue;
          testing::SmoothCorner corners[3];
          for (int k = 0; k < 3; ++k) {
            // The corners come from the pass's own results, so this compares the fills alone; a
            // mistake in placement, projection or normals would reach both pictures alike. Screen
            // height is kept in z, and the view-space y serves as depth.
            corners[k] = {face.screenCorners[k]->x, face.screenCorners[k]->z,
                          face.viewCorners[k]->y, *face.normalCorners[k]};
          }
          const testing::SmoothTriangle t(corners[0], corners[1], corners[2]);
          if (shading == kShadingGouraud) {
            testing::literalGouraudFill(t, light, expected);
          } else {
            testing::literalNormalFill(t, expected);
          }
        }
      }
      ASSERT_TRUE(testing::FrameCopy::ofSurface() == expected)
          << "shading " << shading << ", frame " << frame;
    }
  }
}

}  // namespace
}  // namespace marshook
