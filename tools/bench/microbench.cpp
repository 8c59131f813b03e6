// marshook-microbench: the hot paths on their own. The three fills over a
// fixed set of triangles, and the two object passes on the demo's models.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "display/frame_cycle.h"
#include "display/display.h"
#include "display/surface.h"
#include "geometry/camera.h"
#include "geometry/flat_pass.h"
#include "geometry/frame_blocks.h"
#include "geometry/worker_pool.h"
#include "geometry/smooth_pass.h"
#include "model/model.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "raster/flat_fill.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"

namespace {

using namespace marshook;

// ---- Triangles ----

constexpr int kTrianglesPerClass = 16;
enum SizeClass { kSmall, kMedium, kLarge, kOffScreen, kClassCount };
const char* const kClassNames[kClassCount] = {"small", "medium", "large", "offscreen"};

// One triangle as a pass hands it over: corner pointers into its own arrays.
struct Triangle {
  Vec3 screen[3];  // x: screen x, z: screen y
  Vec3 view[3];    // y: depth
  Vec3 normal[3];
  Vec3* screenCorners[3];
  Vec3* viewCorners[3];
  Vec3* normalCorners[3];
};

struct TriangleSet {
  Triangle triangles[kTrianglesPerClass];
};

TriangleSet triangleSets[kClassCount];

void pointCorners(Triangle& t) {
  for (int k = 0; k < 3; ++k) {
    t.screenCorners[k] = &t.screen[k];
    t.viewCorners[k] = &t.view[k];
    t.normalCorners[k] = &t.normal[k];
  }
}

// A fixed generator, so every run draws the same triangles.
uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

int32_t randomIn(uint32_t& state, int32_t low, int32_t high) {
  return low + static_cast<int32_t>(nextRandom(state) % static_cast<uint32_t>(high - low + 1));
}

// Twelve directions 30 degrees apart, times 1000: integers, so that every
// machine builds the same triangles.
constexpr int32_t kDirections[12][2] = {{1000, 0},     {866, 500},    {500, 866},  {0, 1000},
                                        {-500, 866},   {-866, 500},   {-1000, 0},  {-866, -500},
                                        {-500, -866},  {0, -1000},    {500, -866}, {866, -500}};

// Corners about a third of a turn apart round a centre, at 60 to 100 per
// cent of the class's radius: well-shaped triangles of every orientation,
// not slivers. The off-screen class puts its centres near or past a border,
// so that every fill clips rows and columns.
void buildTriangles() {
  uint32_t state = 7;
  const int32_t radius[kClassCount] = {5, 25, 90, 120};
  for (int c = 0; c < kClassCount; ++c) {
    for (Triangle& t : triangleSets[c].triangles) {
      int32_t cx = randomIn(state, -100, 100);
      int32_t cy = randomIn(state, -60, 60);
      if (c == kOffScreen) {
        cx = randomIn(state, 0, 1) != 0 ? randomIn(state, 120, 200) : randomIn(state, -200, -120);
        cy = randomIn(state, -130, 130);
      }
      const int32_t base = randomIn(state, 0, 11);
      for (int k = 0; k < 3; ++k) {
        const int32_t* direction = kDirections[(base + 4 * k + randomIn(state, -1, 1) + 12) % 12];
        const int32_t r = radius[c] * randomIn(state, 60, 100);  // times 100
        t.screen[k] = {cx + direction[0] * r / 100000, 0, cy + direction[1] * r / 100000};
        t.view[k] = {0, randomIn(state, -450, -350), 0};
        // Normals towards the eye with room to tilt, as a model's front
        // faces have; long enough for the fills' square-root tables.
        t.normal[k] = {randomIn(state, -700, 700), randomIn(state, 300, 1000),
                       randomIn(state, -700, 700)};
      }
      pointCorners(t);
    }
  }
}

const Vec3 kGouraudLight{0, 200, 0};

void drawFlat(Triangle& t) { fillFlatPolygon(t.screenCorners, t.viewCorners, 2, 200); }
void drawGouraud(Triangle& t) {
  fillGouraudTriangle(t.screenCorners, t.viewCorners, t.normalCorners, &kGouraudLight);
}
void drawNormal(Triangle& t) {
  fillNormalTriangle(t.screenCorners, t.viewCorners, t.normalCorners, &kGouraudLight);
}

int64_t writtenDepths() {
  int64_t count = 0;
  for (const int16_t depth : zBuffer) count += depth != kDepthReset;
  return count;
}

// Every draw is one depth step nearer than the one before, so it wins every
// pixel as on a fresh depth buffer, and no reset has to be timed; the buffer
// is reset only when the depths run out of 16 bits.
// Corner depths are -450 to -350: lifted from just above the reset value to
// just below the 16-bit limit.
constexpr int32_t kFirstLift = -31500;
constexpr int32_t kMaxLift = 64000;

void fillBenchmark(benchmark::State& state, void (*draw)(Triangle&), int sizeClass) {
  TriangleSet set = triangleSets[sizeClass];  // a copy: its depths are lifted
  for (Triangle& t : set.triangles) {
    pointCorners(t);
    for (Vec3& v : t.view) v.y += kFirstLift;
  }
  // The pixels of each triangle alone, for a rate per pixel written.
  int64_t pixels = 0;
  for (Triangle& t : set.triangles) {
    fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
    draw(t);
    pixels += writtenDepths();
  }
  fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);

  int32_t lift = 0;
  for (auto _ : state) {
    if (++lift == kMaxLift) {
      fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
      for (Triangle& t : set.triangles) {
        for (Vec3& v : t.view) v.y -= kMaxLift;
      }
      lift = 0;
    }
    for (Triangle& t : set.triangles) {
      for (Vec3& v : t.view) ++v.y;
      draw(t);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTrianglesPerClass);
  state.counters["px/s"] = benchmark::Counter(static_cast<double>(pixels),
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["px"] = static_cast<double>(pixels);
  fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
  copyBlock(kFrameBytes, clearBuffer, backBuffer);
}

void registerFills() {
  struct Fill {
    const char* name;
    void (*draw)(Triangle&);
  };
  const Fill fills[] = {{"fillFlatPolygon", drawFlat},
                        {"fillGouraudTriangle", drawGouraud},
                        {"fillNormalTriangle", drawNormal}};
  for (const Fill& fill : fills) {
    for (int c = 0; c < kClassCount; ++c) {
      benchmark::RegisterBenchmark((std::string(fill.name) + "/" + kClassNames[c]).c_str(),
                                   fillBenchmark, fill.draw, c);
    }
  }
}

// ---- Object passes ----

// One iteration is one frame as the demo draws it: the pass, then endFrame's
// three block operations (which every frame needs before the next can be
// drawn); endFrameBlocks gives their share. The angles step as in the demo,
// so the iterations go round every view of the model.

std::unique_ptr<Model> letterModel;
std::unique_ptr<Model> tourModel;
const Camera kCamera{100};

void endFrameBlocks() {
  fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
  copyBlock(kFrameBytes, backBuffer, vgaMemory);
  copyBlock(kFrameBytes, clearBuffer, backBuffer);
}

bool needModel(benchmark::State& state, const std::unique_ptr<Model>& model) {
  if (model && model->objectCount > 0) return true;
  state.SkipWithError("model not loaded from " MARSHOOK_DATA_DIR);
  return false;
}

void frameCounters(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}

void endFrameBlocksBenchmark(benchmark::State& state) {
  for (auto _ : state) {
    endFrameBlocks();
    benchmark::ClobberMemory();
  }
  frameCounters(state);
}
BENCHMARK(endFrameBlocksBenchmark)->Name("endFrameBlocks");

// Letter 1 centred at the letters' distance, turning a step per frame.
void flatLetterBenchmark(benchmark::State& state) {
  if (!needModel(state, letterModel)) return;
  const Vec3 light{0, 300, 0};
  int32_t angle = 35;
  for (auto _ : state) {
    flatObjectPass(kCamera, 380, angle, angle, Vec3{}, *letterModel, light, 2);
    endFrameBlocks();
    ++angle;
    benchmark::ClobberMemory();
  }
  frameCounters(state);
}
BENCHMARK(flatLetterBenchmark)->Name("flatObjectPass/m.3d1");

// The spinner flat-shaded, as the peer's flat run draws it.
void flatTourBenchmark(benchmark::State& state) {
  if (!needModel(state, tourModel)) return;
  const Vec3 light{0, 300, 0};
  int32_t polar = 67;
  int32_t azimuth = -61;
  for (auto _ : state) {
    flatObjectPass(kCamera, 400, polar, azimuth, Vec3{}, *tourModel, light, 2);
    endFrameBlocks();
    polar += 3;
    azimuth += 3;
    benchmark::ClobberMemory();
  }
  frameCounters(state);
}
BENCHMARK(flatTourBenchmark)->Name("flatObjectPass/tour.3d1");

void smoothTourBenchmark(benchmark::State& state) {
  if (!needModel(state, tourModel)) return;
  const int32_t shading = static_cast<int32_t>(state.range(0));
  const Vec3 light = shading == kShadingGouraud ? Vec3{0, 200, 0} : Vec3{0, 20, 0};
  int32_t polar = 67;
  int32_t azimuth = -61;
  for (auto _ : state) {
    smoothObjectPass(kCamera, 400, polar, azimuth, Vec3{}, *tourModel, light, shading);
    endFrameBlocks();
    polar += 3;
    azimuth += 3;
    benchmark::ClobberMemory();
  }
  frameCounters(state);
}
BENCHMARK(smoothTourBenchmark)
    ->Name("smoothObjectPass/tour.3d1/type")
    ->Arg(kShadingGouraud)
    ->Arg(kShadingNormal);

// The floor of a smooth frame over threads: the pass's stages with nothing
// drawn (a shading type no fill takes), then endFrame's blocks, as the
// demo runs them on the same threads.
void frameFloorBenchmark(benchmark::State& state) {
  if (!needModel(state, tourModel)) return;
  setFrameThreads(static_cast<int32_t>(state.range(0)));
  const Vec3 light{0, 20, 0};
  int32_t polar = 67;
  int32_t azimuth = -61;
  for (auto _ : state) {
    smoothObjectPass(kCamera, 400, polar, azimuth, Vec3{}, *tourModel, light, 0);
    marshook::endFrameBlocks();
    polar += 3;
    azimuth += 3;
    benchmark::ClobberMemory();
  }
  setFrameThreads(1);
  frameCounters(state);
}
BENCHMARK(frameFloorBenchmark)->Name("frameFloor/tour.3d1/threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  // The mode message would land in the middle of the table.
  std::FILE* console = std::tmpfile();
  if (console != nullptr) platform::setConsole(console);
  platform::HeadlessBackend backend;
  platform::setBackend(&backend);
  display = new Display;

  buildTriangles();
  registerFills();
  letterModel = std::make_unique<Model>(MARSHOOK_DATA_DIR "/m.3d1");
  tourModel = std::make_unique<Model>(MARSHOOK_DATA_DIR "/tour.3d1");

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  letterModel.reset();
  tourModel.reset();
  delete display;
  display = nullptr;
  platform::setBackend(nullptr);
  platform::setConsole(nullptr);
  if (console != nullptr) std::fclose(console);
  return 0;
}
