#include "app/demo.h"

#include <memory>

#include "display/frame_cycle.h"
#include "geometry/camera.h"
#include "geometry/flat_pass.h"
#include "geometry/model_check.h"
#include "geometry/smooth_pass.h"
#include "model/model.h"

namespace marshook {
namespace {

constexpr int kLetterCount = 8;
constexpr const char* kModelFiles[kLetterCount + 1] = {
    "m.3d1", "a.3d1", "r.3d1", "s.3d1", "h.3d1", "o.3d1", "o.3d1", "k.3d1", "tour.3d1"};

constexpr int32_t kFlatShading = 2;

}  // namespace

void playDemo(const RunOptions& options) {
  // They live until the process ends. Held here rather than leaked, so that
  // a second run in one process (tests, the benchmark) frees the first's.
  static std::unique_ptr<Model> models[kLetterCount + 1];
  static std::unique_ptr<Camera> camera;
  for (int i = 0; i <= kLetterCount; ++i) {
    const bool ownSpinner = i == kLetterCount && !options.spinnerModel.empty();
    models[i] = std::make_unique<Model>(ownSpinner ? options.spinnerModel.c_str() : kModelFiles[i]);
    // A model of one's own plays whatever it is, with a word where it breaks
    // a limit of the smooth fills.
    if (ownSpinner) warnOfHardLimits(options.spinnerModel.c_str(), *models[i]);
  }
  camera = std::make_unique<Camera>(Camera{100});
  Model& spinner = *models[kLetterCount];

  display->loadPalette("gray256.pal");

  // Phase 1: the letters travel left, up and away in a staggered line.
  int32_t letterAngle = 34;
  Vec3 light{0, 300, 0};
  Vec3 letters[kLetterCount];
  for (int k = 0; k < kLetterCount; ++k) {
    letters[k] = {250 + 150 * k, 150 * k, -150 - 150 * k};
  }
  while (letters[kLetterCount - 1].z < 250) {
    ++letterAngle;
    for (Vec3& position : letters) position = position + Vec3{-28, -25, 28};
    for (int k = 0; k < kLetterCount; ++k) {
      const int32_t angle = letterAngle - 5 * k;
      flatObjectPass(*camera, 380, angle, angle, letters[k], *models[k], light, kFlatShading);
    }
    endFrame();
  }

  // Phase 2: the model spins, Gouraud-shaded, for a fixed number of frames.
  int32_t frame = 0;
  light = {0, 200, 0};
  const Vec3 position{0, 0, 0};
  int32_t angleTotal = 0;
  display->loadPalette("blueg.pal");
  int32_t polar = 67;
  int32_t azimuth = -61;
  do {
    smoothObjectPass(*camera, 400, polar, azimuth, position, spinner, light, kShadingGouraud,
                     LaterDrawing::kNone);
    polar += 3;
    azimuth += 3;
    angleTotal += 3;
    endFrame();
    ++frame;
  } while (frame < kGouraudPhaseFrames);

  // Phase 3: it spins on where it was, lit per pixel pair, until a key.
  light = {0, 20, 0};  // the normal-interpolated fill does not read it
  display->loadPalette("bluep.pal");
  polar = 67 + angleTotal;
  azimuth = -61 + angleTotal;
  while (!keyWaiting()) {
    smoothObjectPass(*camera, 400, polar, azimuth, position, spinner, light, kShadingNormal,
                     LaterDrawing::kNone);
    polar += 3;
    azimuth += 3;
    endFrame();
  }
}

}  // namespace marshook
