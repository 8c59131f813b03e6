#include "geometry/flat_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"
#include "geometry/placement.h"
#include "support/headless_display.h"
#include "support/literal_flat_fill.h"

namespace marshook {
namespace {

struct ShadeCase {
  const char* what;
  Vec3 c0, c1, c2;
  Vec3 light;
  int shade;
};

// flatShade reads only the view corners 0 to 2.
int shadeOf(Vec3 c0, Vec3 c1, Vec3 c2, const Vec3& light) {
  Face face;
  face.cornerCount = 3;
  face.viewCorners[0] = &c0;
  face.viewCorners[1] = &c1;
  face.viewCorners[2] = &c2;
  return flatShade(face, light);
}

TEST(FlatShadeTest, ShadeFollowsTheAngleToTheLight) {
  const ShadeCase cases[] = {
      // n = (0, 256, 0) toward the light: q = 256, capped at 254.
      {"facing", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {0, 300, 0}, 254},
      // 45 degrees: D = 16 * sqrt(1250) = 565.6 truncated, q = 102400 / 565.
      {"45 degrees", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {400, 300, 0}, 181},
      // n = (0, 1600, -800), nn = 12500, ll = 1914, D = 4891.
      {"tilted", {0, -400, 0}, {0, -380, 40}, {40, -400, 0}, {0, 300, 0}, 228},
      // Turned away from the light: a negative q gives 0.
      {"away", {0, -100, 0}, {16, -100, 0}, {0, -100, 16}, {0, 300, 0}, 0},
      // Edge-on to the light: dot 0.
      {"grazing", {0, -100, 0}, {0, -100, 16}, {0, -84, 0}, {0, 300, 0}, 0},
      // A normal shorter than 16 scales to nn = 0: D is 0, so no light.
      {"tiny face", {0, -100, 0}, {0, -100, 15}, {1, -100, 0}, {0, 300, 0}, 0},
      // A light on the first corner: ll = 0.
      {"light on corner", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {0, -100, 0}, 0},
      // |n| = 46341 wraps its square negative; a light 46341 away, ll.
      // Neither may reach a square root.
      {"normal too long", {0, -100, 0}, {46341, -100, 0}, {0, -99, 0}, {0, -100, 100}, 0},
      {"light too far", {0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {0, 46241, 0}, 0},
  };
  for (const ShadeCase& c : cases) {
    EXPECT_EQ(shadeOf(c.c0, c.c1, c.c2, c.light), c.shade) << c.what;
  }
}

// A one-object .3d1 text: vertices, then faces of three or four corners.
std::string modelText(const std::vector<Vec3>& vertices,
                      const std::vector<std::vector<int>>& faces) {
  std::string text = "1\ntest vertices " + std::to_string(vertices.size()) + "\nfaces " +
                     std::to_string(faces.size()) + "\npoints\n";
  for (size_t i = 0; i < vertices.size(); ++i) {
    text += std::to_string(i) + " : " + std::to_string(vertices[i].x) + " " +
            std::to_string(vertices[i].y) + " " + std::to_string(vertices[i].z) + "\n";
  }
  text += "polygons\n";
  for (size_t j = 0; j < faces.size(); ++j) {
    text += std::to_string(j) + " : " + std::to_string(faces[j].size()) + " 0";
    for (int corner : faces[j]) text += " " + std::to_string(corner);
    text += " 0\n";
  }
  return text;
}

// Distance 0 at polar angle 64 and azimuth 64 puts the eye at the origin
// with both turns by angle 0, which are exact: view space is the model's
// own space moved by the position, so faces can be given in view space.
class FlatObjectPassTest : public testing::HeadlessDisplayTest {
 protected:
  Model load(const std::vector<Vec3>& vertices, const std::vector<std::vector<int>>& faces) {
    return Model(testing::writeScratchFile("test.3d1", modelText(vertices, faces)).c_str());
  }

  void draw(Model& model, const Vec3& light = {0, 300, 0}, const Vec3& position = {}) {
    flatObjectPass(Camera{100}, 0, 64, 64, position, model, light, 2);
  }

  void clear() {
    std::fill(backBuffer, backBuffer + kFrameBytes, 0);
    fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
  }

  uint8_t pixel(int x, int y) const { return backBuffer[pixelOffsetCenter[y * kScreenWidth + x]]; }
  int16_t depthAt(int x, int y) const { return zBuffer[pixelOffsetCenter[y * kScreenWidth + x]]; }
  int depthsWritten() const {
    return static_cast<int>(
        std::count_if(zBuffer, zBuffer + kFrameBytes, [](int16_t z) { return z != kDepthReset; }));
  }
  int pixelsDrawn() const {
    return static_cast<int>(
        std::count_if(backBuffer, backBuffer + kFrameBytes, [](uint8_t c) { return c != 0; }));
  }
};

struct PassCase {
  const char* what;
  std::vector<Vec3> vertices;
  Vec3 light;
  int colour;  // at screen (3, 3); 0: the face is not drawn at all
};

TEST_F(FlatObjectPassTest, ClockwiseFacesAreShadedAndFilledOthersSkipped) {
  const PassCase cases[] = {
      // Projects to (0, 0), (0, 32), (32, 0): c = -1024.
      {"facing the light", {{0, -100, 0}, {0, -100, 16}, {16, -100, 0}}, {0, 300, 0}, 254},
      {"lit at 45 degrees", {{0, -100, 0}, {0, -100, 16}, {16, -100, 0}}, {400, 300, 0}, 181},
      // Projects to (0, 0), (0, 21), (20, 0).
      {"tilted", {{0, -400, 0}, {0, -380, 40}, {40, -400, 0}}, {0, 300, 0}, 228},
      // c = 1024: counter-clockwise on the screen.
      {"counter-clockwise", {{0, -100, 0}, {16, -100, 0}, {0, -100, 16}}, {0, 300, 0}, 0},
      // Edge-on: all three corners on one screen line.
      {"edge-on", {{0, -100, 0}, {0, -200, 0}, {0, -300, 0}}, {0, 300, 0}, 0},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    Model model = load(c.vertices, {{0, 1, 2}});
    draw(model, c.light);
    if (c.colour == 0) {
      EXPECT_EQ(depthsWritten(), 0);
    } else {
      EXPECT_EQ(pixel(3, 3), c.colour);
      EXPECT_GE(depthAt(3, 3), -400);
      EXPECT_LE(depthAt(3, 3), c.vertices[1].y);
      EXPECT_GT(pixelsDrawn(), 150);
    }
  }
}

TEST_F(FlatObjectPassTest, AFaceIsKeptWhenAnyOfItsFirstThreeCornersIsInTheViewVolume) {
  // At depth 1000 the volume's sides lie at +-1100. This triangle covers the
  // middle of the screen, but each corner is outside until one is moved in.
  struct Case {
    int inside;  // which corner is moved inside; -1: none
    bool drawn;
  };
  for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, true}, Case{2, true}}) {
    SCOPED_TRACE(c.inside);
    std::vector<Vec3> corners = {{-1500, -1000, -1500}, {0, -1000, 3000}, {1500, -1000, -1500}};
    const Vec3 movedIn[3] = {{-1000, -1000, -1000}, {0, -1000, 1100}, {1000, -1000, -1000}};
    if (c.inside >= 0) corners[c.inside] = movedIn[c.inside];
    clear();
    Model model = load(corners, {{0, 1, 2}});
    draw(model);
    // Faces this large wrap their squared normal and shade 0: look at depth.
    EXPECT_EQ(depthAt(0, 0) != kDepthReset, c.drawn);
  }
}

TEST_F(FlatObjectPassTest, AFourCornerFaceIsDrawnAsItsFirstTriangle) {
  // Corners 0, 1, 2 make the upper-left half of a square; corner 3 would
  // close it in the lower right. A face drawn first projects vertex 3, so
  // the quadrilateral's fourth corner is on the screen too.
  Model model = load(
      {{0, -100, 0}, {0, -100, 16}, {16, -100, 16}, {16, -100, 0}, {30, -100, 0}, {30, -100, -16}},
      {{3, 4, 5}, {0, 1, 2, 3}});
  draw(model);
  EXPECT_EQ(model.objects[0].screenVertices[3], (Vec3{32, 0, 0}));
  EXPECT_NE(pixel(4, 20), 0);
  EXPECT_EQ(pixel(20, 4), 0);
  EXPECT_NE(pixel(40, -4), 0);  // the other face
}

TEST_F(FlatObjectPassTest, EveryPassProjectsAfreshAtTheNewPosition) {
  // Two faces share the corners 0 and 2; vertex 4 belongs to no face.
  Model model = load({{0, -100, 0}, {0, -100, 16}, {16, -100, 0}, {16, -100, 16}, {1, 2, 3}},
                     {{0, 1, 2}, {1, 3, 2}});
  draw(model);
  const ModelObject& object = model.objects[0];
  EXPECT_EQ(object.screenVertices[3], (Vec3{32, 0, 32}));
  EXPECT_EQ(object.screenVertices[4].y, NOT_PROJECTED);
  EXPECT_NE(pixel(31, 1), 0);

  clear();
  draw(model, {0, 300, 0}, {-50, 0, 0});  // 100 pixels to the left
  EXPECT_EQ(object.viewVertices[3], (Vec3{-34, -100, 16}));
  EXPECT_EQ(object.screenVertices[3], (Vec3{-68, 0, 32}));
  EXPECT_EQ(object.screenVertices[4].y, NOT_PROJECTED);
  EXPECT_EQ(pixel(31, 1), 0);
  EXPECT_NE(pixel(-69, 1), 0);
}

TEST_F(FlatObjectPassTest, CornersBehindTheEyeAreProjectedAtDepthOne) {
  // Accepted for corner 0; corners 1 and 2 lie behind the eye and land far
  // off the screen. The fill still covers the screen where the triangle is.
  Model model = load({{10, -100, 5}, {300, 40, 20}, {-50, 60, -400}}, {{0, 1, 2}});
  draw(model);
  const ModelObject& object = model.objects[0];
  EXPECT_EQ(object.screenVertices[1], (Vec3{60000, 0, 4000}));
  EXPECT_EQ(object.screenVertices[2], (Vec3{-10000, 0, -80000}));
  EXPECT_GT(depthsWritten(), 1000);
}

// The letters' whole journey, every face the pass fills redrawn by the
// literal fill from the pass's own accept, cull and shade decisions: the
// frames and depth buffers must be the same to the pixel.
TEST_F(FlatObjectPassTest, TheDemoLettersMatchTheLiteralFill) {
  const char* names[8] = {"m.3d1", "a.3d1", "r.3d1", "s.3d1", "h.3d1", "o.3d1", "o.3d1", "k.3d1"};
  std::unique_ptr<Model> letters[8];
  for (int k = 0; k < 8; ++k) {
    letters[k] = std::make_unique<Model>((std::string(MARSHOOK_DATA_DIR) + "/" + names[k]).c_str());
    ASSERT_GT(letters[k]->objectCount, 0) << names[k];
  }
  const Camera camera{100};
  const Vec3 light{0, 300, 0};
  Vec3 positions[8];
  for (int k = 0; k < 8; ++k) positions[k] = {250 + 150 * k, 150 * k, -150 - 150 * k};
  int32_t letterAngle = 34;
  int64_t drawn = 0;
  for (int frame = 0; positions[7].z < 250; ++frame) {
    ++letterAngle;
    clear();
    testing::LiteralFlatFill literal;
    for (int k = 0; k < 8; ++k) {
      positions[k] = positions[k] + Vec3{-28, -25, 28};
      const int32_t angle = letterAngle - 5 * k;
      flatObjectPass(camera, 380, angle, angle, positions[k], *letters[k], light, 2);
      const Model& model = *letters[k];
      for (int32_t i = 0; i < model.objectCount; ++i) {
        const ModelObject& object = model.objects[i];
        for (int32_t j = 0; j < object.faceCount; ++j) {
          const Face& face = object.faces[j];
          bool inside = false;
          for (int c = 0; c < 3; ++c) inside = inside || inViewVolume(camera, *face.viewCorners[c]);
          if (!inside || !isClockwise(face.screenCorners)) continue;
          std::vector<testing::FlatCorner> corners;
          for (int c = 0; c < 3; ++c) {
            corners.push_back(
                {face.screenCorners[c]->x, face.screenCorners[c]->z, face.viewCorners[c]->y});
          }
          literal.fill(corners, flatShade(face, light));
        }
      }
    }
    ASSERT_EQ(std::memcmp(backBuffer, literal.frame.data(), kFrameBytes), 0) << "frame " << frame;
    ASSERT_EQ(std::memcmp(zBuffer, literal.depth.data(), kFrameBytes * 2), 0) << "frame " << frame;
    drawn += depthsWritten();
  }
  EXPECT_GT(drawn, 52 * 1000);
}

}  // namespace
}  // namespace marshook
