// Loads arbitrary bytes as a model and draws it through every pass: the
// flat pass, the Gouraud pass and the normal-interpolated pass, each at a few
// angle pairs of the demo and one taken from the input's last two bytes,
// with a frame ended after each, so that every fill meets whatever geometry
// a file can hold. The sanitizers are the check; besides them the clear
// frame must stay clear, as no fill may write anywhere but the back buffer
// and the depth buffer.

#include <cstdint>
#include <cstring>

#include "display/frame_cycle.h"
#include "display/surface.h"
#include "geometry/camera.h"
#include "geometry/flat_pass.h"
#include "geometry/smooth_pass.h"
#include "model/model.h"
#include "palette_fuzz.h"

namespace marshook::fuzz {
namespace {

struct Pose {
  int32_t polar, azimuth;
  Vec3 letterPosition;  // where the flat pass places the model
};

// The demo's first and last letter frames and the turns of its two smooth
// phases; the position of a letter close to the eye, and one far off.
constexpr Pose kPoses[] = {
    {35, 35, {222, -25, -122}},
    {51, 51, {-156, -250, 256}},
    {67, -61, {0, 0, 0}},
    {817, 689, {1272, 1025, -1172}},
};

constexpr int32_t kFlatShading = 2;

void drawAll(const Camera& camera, const Pose& pose, Model& model) {
  flatObjectPass(camera, 380, pose.polar, pose.azimuth, pose.letterPosition, model, {0, 300, 0},
                 kFlatShading);
  endFrame();
  smoothObjectPass(camera, 400, pose.polar, pose.azimuth, {0, 0, 0}, model, {0, 200, 0},
                   kShadingGouraud);
  endFrame();
  smoothObjectPass(camera, 400, pose.polar, pose.azimuth, {0, 0, 0}, model, {0, 20, 0},
                   kShadingNormal);
  endFrame();
}

}  // namespace
}  // namespace marshook::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  fuzz::fuzzDisplay();
  static const Camera camera{100};
  Model model(fuzz::writeInputFile("draw.3d1", data, size));
  if (model.objectCount == 0) return 0;  // nothing to draw
  for (const fuzz::Pose& pose : fuzz::kPoses) fuzz::drawAll(camera, pose, model);
  if (size >= 2) {
    // Any angle is valid: the passes use the low 8 bits.
    const fuzz::Pose fromInput{data[size - 2], data[size - 1], {0, 0, 0}};
    fuzz::drawAll(camera, fromInput, model);
  }
  for (int i = 0; i < kFrameBytes; ++i) {
    if (clearBuffer[i] != 0) fuzz::fail("a fill wrote into the clear frame");
  }
  return 0;
}
