// The smooth pass over the lean face data, on one thread and on several,
// against the pass over the corner pointers: the same frames, the same
// vertex arrays, on a model fine enough that most faces are slivers.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_cycle.h"
#include "display/surface.h"
#include "geometry/camera.h"
#include "geometry/smooth_pass.h"
#include "geometry/worker_pool.h"
#include "model/lean_faces.h"
#include "model/model.h"
#include "raster/gouraud_fill.h"
#include "support/headless_display.h"
#include "support/vector_targets.h"

namespace marshook {
namespace {

// A ring of ringSteps x tubeSteps quadrilaterals (two triangles each),
// wound outwards, as one object's .3d1 text.
std::string ringObject(int ringSteps, int tubeSteps, double ring, double tube, double lift) {
  std::string points, polygons;
  const double turn = 2 * 3.14159265358979;
  for (int i = 0; i < ringSteps; ++i) {
    for (int j = 0; j < tubeSteps; ++j) {
      const double a = turn * i / ringSteps, b = turn * j / tubeSteps;
      const double rho = ring + tube * std::cos(b);
      points += std::to_string(i * tubeSteps + j) + " : " +
                std::to_string(std::lround(rho * std::cos(a))) + " " +
                std::to_string(std::lround(rho * std::sin(a))) + " " +
                std::to_string(std::lround(tube * std::sin(b) + lift)) + "\n";
    }
  }
  int face = 0;
  for (int i = 0; i < ringSteps; ++i) {
    for (int j = 0; j < tubeSteps; ++j) {
      const int next = (i + 1) % ringSteps, up = (j + 1) % tubeSteps;
      const int a = i * tubeSteps + j, b = next * tubeSteps + j;
      const int c = next * tubeSteps + up, d = i * tubeSteps + up;
      for (const auto& t : {std::vector<int>{a, b, c}, std::vector<int>{a, c, d}}) {
        polygons += std::to_string(face++) + " : 3 0 " + std::to_string(t[0]) + " " +
                    std::to_string(t[1]) + " " + std::to_string(t[2]) + " 0\n";
      }
    }
  }
  return "ring vertices " + std::to_string(ringSteps * tubeSteps) + "\nfaces " +
         std::to_string(2 * ringSteps * tubeSteps) + "\npoints\n" + points + "polygons\n" +
         polygons;
}

// Two objects: a coarse ring whose faces span many rows, and a fine one
// (about 40,000 faces, fewer under the sanitizers) inside it whose faces are
// mostly under a pixel.
std::string twoRings() {
#if defined(__SANITIZE_ADDRESS__)
  const int fine = 60;
#else
  const int fine = 160;
#endif
  return "2\n" + ringObject(24, 16, 110, 45, 0) + ringObject(fine, fine / 4 * 3 / 2, 60, 25, 10);
}

struct Frame {
  std::vector<uint8_t> pixels;
  std::vector<int16_t> depth;
  std::vector<Vec3> view, screen, normals, faceNormals;

  friend bool operator==(const Frame&, const Frame&) = default;
};

class FrameThreadsTest : public testing::HeadlessDisplayTest {
 protected:
  void SetUp() override {
    HeadlessDisplayTest::SetUp();
    path_ = testing::writeScratchFile("rings.3d1", twoRings());
  }

  void TearDown() override {
    setFrameThreads(1);
    HeadlessDisplayTest::TearDown();
  }

  // One frame of the model at the demo's distance and a turn of `step`.
  Frame draw(Model& model, int32_t shading, int32_t step) {
    copyBlock(kFrameBytes, clearBuffer, backBuffer);
    fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
    const Vec3 light = shading == kShadingGouraud ? Vec3{0, 200, 0} : Vec3{0, 20, 0};
    smoothObjectPass(camera_, 400, 67 + 3 * step, -61 + 3 * step, {}, model, light, shading);
    return captured(model);
  }

  // The frame, its depths and the model's vertex and face arrays as the
  // last pass left them.
  static Frame captured(const Model& model) {
    Frame frame{{backBuffer, backBuffer + kFrameBytes}, {zBuffer, zBuffer + kFrameBytes}, {}, {}, {}, {}};
    for (int32_t o = 0; o < model.objectCount; ++o) {
      const ModelObject& object = model.objects[o];
      const int32_t n = object.vertexCount;
      frame.view.insert(frame.view.end(), &object.viewVertices[0], &object.viewVertices[0] + n);
      frame.screen.insert(frame.screen.end(), &object.screenVertices[0],
                          &object.screenVertices[0] + n);
      frame.normals.insert(frame.normals.end(), &object.vertexNormals[0],
                           &object.vertexNormals[0] + n);
      for (int32_t f = 0; f < object.faceCount; ++f) frame.faceNormals.push_back(object.faces[f].normal);
    }
    return frame;
  }

  Camera camera_{100};
  std::string path_;
};

TEST_F(FrameThreadsTest, LeanFacesOnAnyThreadCountDrawWhatThePointersDraw) {
  Model linked(path_.c_str());
  Model lean(path_.c_str());
  ASSERT_EQ(linked.objectCount, 2);
  for (int32_t o = 0; o < linked.objectCount; ++o) {
    ASSERT_NE(lean.objects[o].lean, nullptr) << "the loader derives the lean form";
    // Without it the pass follows the corner pointers, as written.
    linked.objects[o].lean.reset();
  }
  const int32_t steps[] = {0, 7, 20, 41};
  for (const int32_t shading : {kShadingGouraud, kShadingNormal}) {
    for (const int32_t step : steps) {
      setFrameThreads(1);
      const Frame expected = draw(linked, shading, step);
      int drawn = 0;
      for (const uint8_t p : expected.pixels) drawn += p != 0;
      ASSERT_GT(drawn, 1000) << "the rings are on the screen";
      for (const int32_t threads : {1, 2, 3, 4, 8}) {
        setFrameThreads(threads);
        EXPECT_TRUE(draw(lean, shading, step) == expected)
            << "shading " << shading << ", step " << step << ", " << threads << " threads";
      }
    }
  }
}

TEST_F(FrameThreadsTest, ThreadCountsChangeBetweenFrames) {
  // The pool grows and shrinks its job from frame to frame; workers left out
  // of a job must neither draw nor hold the next one up.
  Model model(path_.c_str());
  setFrameThreads(1);
  const Frame expected = draw(model, kShadingNormal, 5);
  for (const int32_t threads : {8, 2, 5, 1, 3, 8}) {
    setFrameThreads(threads);
    EXPECT_TRUE(draw(model, kShadingNormal, 5) == expected) << threads << " threads";
  }
}

// A pass with nothing drawn after it does endFrame's blocks itself, band by
// band; only after the last object's bands, and so that the next endFrame
// only shows the frame. The frame shown and the buffers left are as ever.
TEST_F(FrameThreadsTest, APassThatEndsTheFrameLeavesWhatEndFrameWould) {
  Model model(path_.c_str());
  ASSERT_EQ(model.objectCount, 2);
  const auto frameAfter = [&](LaterDrawing later, int32_t step) {
    copyBlock(kFrameBytes, clearBuffer, backBuffer);
    fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
    smoothObjectPass(camera_, 400, 67 + 3 * step, -61 + 3 * step, {}, model, Vec3{0, 200, 0},
                     kShadingGouraud, later);
    endFrame();
    // The screen, the frame and the depth buffer, one after another.
    std::vector<uint8_t> state(4 * kFrameBytes);
    std::memcpy(state.data(), vgaMemory, kFrameBytes);
    std::memcpy(state.data() + kFrameBytes, backBuffer, kFrameBytes);
    std::memcpy(state.data() + 2 * kFrameBytes, zBuffer, 2 * kFrameBytes);
    return state;
  };
  for (const int32_t threads : {1, 2, 8}) {
    setFrameThreads(threads);
    for (const int32_t step : {0, 20}) {
      const std::vector<uint8_t> expected = frameAfter(LaterDrawing::kMay, step);
      EXPECT_TRUE(frameAfter(LaterDrawing::kNone, step) == expected) << threads << " threads, step " << step;
      // The next frame's endFrame does its blocks again.
      EXPECT_TRUE(frameAfter(LaterDrawing::kMay, step) == expected) << threads << " threads, step " << step;
    }
  }
}

// One object's .3d1 text from its vertices and triangles.
std::string objectText(const std::vector<Vec3>& vertices,
                       const std::vector<std::array<int, 3>>& faces) {
  std::string text = "piece vertices " + std::to_string(vertices.size()) + "\nfaces " +
                     std::to_string(faces.size()) + "\npoints\n";
  for (size_t i = 0; i < vertices.size(); ++i) {
    text += std::to_string(i) + " : " + std::to_string(vertices[i].x) + " " +
            std::to_string(vertices[i].y) + " " + std::to_string(vertices[i].z) + "\n";
  }
  text += "polygons\n";
  for (size_t f = 0; f < faces.size(); ++f) {
    text += std::to_string(f) + " : 3 0 " + std::to_string(faces[f][0]) + " " +
            std::to_string(faces[f][1]) + " " + std::to_string(faces[f][2]) + " 0\n";
  }
  return text;
}

// Objects that take the pass's vector stages to their edges, several
// vectors long and not a whole number of them.
std::string edgeObjects() {
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const auto around = [&next](int32_t spread) {
    return static_cast<int32_t>(next() % (2u * spread + 1)) - spread;
  };
  std::vector<std::string> objects;
  // Anywhere in 32 bits: placement's and projection's products wrap, screen
  // corners land far off the screen, normals' squared lengths wrap.
  {
    std::vector<Vec3> vertices;
    for (int i = 0; i < 61; ++i) {
      vertices.push_back({static_cast<int32_t>(next()), static_cast<int32_t>(next()),
                          static_cast<int32_t>(next())});
    }
    std::vector<std::array<int, 3>> faces;
    for (int f = 0; f < 83; ++f) {
      faces.push_back({static_cast<int>(next() % 61), static_cast<int>(next() % 61),
                       static_cast<int>(next() % 61)});
    }
    objects.push_back(objectText(vertices, faces));
  }
  // Around the eye: in front, level with it and behind it (projected at
  // depth 1), and every third vertex named by no face, between named ones.
  {
    std::vector<Vec3> vertices;
    for (int i = 0; i < 75; ++i) vertices.push_back({around(3000), around(60), around(3000)});
    std::vector<std::array<int, 3>> faces;
    const auto named = [&next] {
      const int i = static_cast<int>(next() % 25);
      return 3 * i + 1 + static_cast<int>(next() % 2);
    };
    for (int f = 0; f < 70; ++f) faces.push_back({named(), named(), named()});
    objects.push_back(objectText(vertices, faces));
  }
  // A fan: vertex 0 in every face, so vectors of vertices fold unequal
  // numbers of faces, and faces that name a vertex twice.
  {
    std::vector<Vec3> vertices{{0, -300, 0}};
    for (int i = 1; i < 50; ++i) vertices.push_back({around(200), -300 + around(150), around(200)});
    std::vector<std::array<int, 3>> faces;
    for (int i = 1; i + 1 < 50; ++i) faces.push_back({0, i, i + 1});
    for (int i = 1; i < 20; ++i) faces.push_back({i, i, 2 * i});
    objects.push_back(objectText(vertices, faces));
  }
  // Running averages that land on the marker: (31999, 0, 0) and
  // (32001, 0, 0) make 32000, and the next face's normal replaces it (with
  // the eye at the origin, view space is object space).
  {
    std::vector<Vec3> vertices;
    std::vector<std::array<int, 3>> faces;
    for (int g = 0; g < 20; ++g) {
      const Vec3 s{around(500), -600 + around(100), around(500)};
      const int b = static_cast<int>(vertices.size());
      vertices.insert(vertices.end(), {s, s + Vec3{0, 11, 0}, s + Vec3{0, 0, 2909},
                                       s + Vec3{0, 3, 0}, s + Vec3{0, 0, 10667},
                                       s + Vec3{10, 0, 0}, s + Vec3{0, 10, 0}});
      faces.insert(faces.end(), {{b, b + 1, b + 2}, {b, b + 3, b + 4}, {b, b + 5, b + 6}});
    }
    objects.push_back(objectText(vertices, faces));
  }
  std::string text = std::to_string(objects.size()) + "\n";
  for (const std::string& o : objects) text += o;
  return text;
}

TEST_F(FrameThreadsTest, EdgeCasesDrawWhatThePointersDraw) {
  const std::string path = testing::writeScratchFile("edges.3d1", edgeObjects());
  Model linked(path.c_str());
  Model lean(path.c_str());
  ASSERT_EQ(linked.objectCount, 4);
  for (int32_t o = 0; o < linked.objectCount; ++o) {
    ASSERT_NE(lean.objects[o].lean, nullptr);
    linked.objects[o].lean.reset();
  }
  // The eye at the origin (view space is object space) and the demo's.
  const struct {
    int32_t distance, polar, azimuth;
  } views[] = {{0, 64, 64}, {400, 67, -61}, {400, 130, 20}};
  for (const int32_t shading : {kShadingGouraud, kShadingNormal}) {
    const Vec3 light = shading == kShadingGouraud ? Vec3{0, 200, 0} : Vec3{0, 20, 0};
    for (const auto& view : views) {
      const auto draw = [&](Model& model) {
        copyBlock(kFrameBytes, clearBuffer, backBuffer);
        fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
        smoothObjectPass(camera_, view.distance, view.polar, view.azimuth, {}, model, light,
                         shading);
        return captured(model);
      };
      setFrameThreads(1);
      const Frame expected = draw(linked);
      for (const testing::KernelTarget& target : testing::kernelTargets()) {
        const testing::ForcedTarget forced(target.target);
        // Eight threads cut the drawing into fine bands.
        for (const int32_t threads : {1, 2, 8}) {
          setFrameThreads(threads);
          EXPECT_TRUE(draw(lean) == expected)
              << "shading " << shading << ", distance " << view.distance << ", " << threads
              << " threads, " << target.name;
          if (shading != kShadingGouraud) continue;
          // Each named vertex's intensity is its normal's.
          for (int32_t o = 0; o < lean.objectCount; ++o) {
            const ModelObject& object = lean.objects[o];
            for (int32_t v = 0; v < object.vertexCount; ++v) {
              if (object.lean->incidenceStart[v] == object.lean->incidenceStart[v + 1]) continue;
              ASSERT_EQ(object.lean->intensities[v],
                        cornerIntensity(object.vertexNormals[v], light))
                  << "object " << o << ", vertex " << v << ", " << threads << " threads, "
                  << target.name;
            }
          }
        }
      }
    }
  }
}

TEST(FrameThreadsSetting, StaysWithinItsRange) {
  const struct {
    int32_t asked, got;
  } cases[] = {{1, 1}, {4, 4}, {0, 1}, {-3, 1}, {kMaxFrameThreads, kMaxFrameThreads},
               {kMaxFrameThreads + 1, kMaxFrameThreads}};
  for (const auto& c : cases) {
    setFrameThreads(c.asked);
    EXPECT_EQ(frameThreads(), c.got) << c.asked;
    if (c.asked > 0) {
      EXPECT_EQ(frameThreadsFor(100000), c.got) << c.asked;
    }
  }
  // Auto: one thread for a tiny model, never more than eight, and the count
  // chosen is the one in use.
  setFrameThreads(kAutoFrameThreads);
  EXPECT_EQ(frameThreadsFor(12), 1);
  const int32_t chosen = frameThreadsFor(1000000);
  EXPECT_GE(chosen, 1);
  EXPECT_LE(chosen, 8);
  EXPECT_EQ(frameThreads(), chosen);
  setFrameThreads(1);
}

}  // namespace
}  // namespace marshook
