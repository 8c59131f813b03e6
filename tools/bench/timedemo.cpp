/*
 * Loads the letter and spinner models into a Scene, then replays three drawing phases and returns
 * how many frames each drew. A frame is one or more object passes followed by endFrame. Angles and
 * positions are locals, so each call starts a phase from the same values. The loaders must succeed
 * first, since the phases dereference the model pointers.
 */
#include "timedemo.h"

#include <cstdio>

#include "app/demo.h"
#include "display/frame_cycle.h"
#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/model_check.h"
#include "geometry/smooth_pass.h"

namespace marshook::bench {

// playDemo's script, number for number; a change there belongs here too.
const char* const kLetterFiles[kLetterCount] = {"m.3d1", "a.3d1", "r.3d1", "s.3d1",
                                                "h.3d1", "o.3d1", "o.3d1", "k.3d1"};
const char* const kSpinnerFile = "tour.3d1";
const char* const kPhasePalettes[3] = {"gray256.pal", "blueg.pal", "bluep.pal"};

namespace {

constexpr int32_t kFlatShading = 2;
constexpr int32_t kLetterDistance = 380;
constexpr int32_t kSpinnerDistance = 400;
constexpr int32_t kStartPolar = 67;
constexpr int32_t kStartAzimuth = -61;
constexpr int32_t kSpinStep = 3;

// The slot is filled before the check, so a failed load leaves a Model with no objects there, not
// a null pointer.
bool loadOne(std::unique_ptr<Model>& model, const std::string& path) {
  model = std::make_unique<Model>(path.c_str());
  if (model->objectCount > 0) return true;
  // The loader has said why when the file could not be read.
  std::fprintf(stderr, "marshook-bench: %s: no object loaded; nothing to measure\n", path.c_str());
  return false;
}

}  // namespace

bool loadLetters(Scene& scene, const std::string& dataDir) {
  for (int k = 0; k < kLetterCount; ++k) {
    if (!loadOne(scene.letters[k], dataDir + "/" + kLetterFiles[k])) return false;
  }
  return true;
}

bool loadSpinner(Scene& scene, const std::string& path) {
  if (!loadOne(scene.spinner, path)) return false;
  warnOfHardLimits(path.c_str(), *scene.spinner);
  return true;
}

// Positions and angle step before drawing, so the start values are never shown: the first letter
// first appears at (222, -25, -122) with angle 35. The last letter's z starts at -1200 and gains
// 28 a frame; it is 228 after 51 frames and 256 after 52, so the phase returns 52.
int64_t playLetterPhase(Scene& scene) {
  int32_t letterAngle = 34;
  const Vec3 light{0, 300, 0};
  Vec3 letters[kLetterCount];
  for (int k = 0; k < kLetterCount; ++k) letters[k] = {250 + 150 * k, 150 * k, -150 - 150 * k};
  int64_t frames = 0;
  while (letters[kLetterCount - 1].z < 250) {
    ++letterAngle;
    for (Vec3& position : letters) position = position + Vec3{-28, -25, 28};
    for (int k = 0; k < kLetterCount; ++k) {
      const int32_t angle = letterAngle - 5 * k;
      flatObjectPass(scene.camera, kLetterDistance, angle, angle, letters[k], *scene.letters[k],
                     light, kFlatShading);
    }
    endFrame();
    ++frames;
  }
  return frames;
}

// The count is tested after drawing, so even a frameCount of 0 draws and returns one frame.
int64_t playGouraudPhase(Scene& scene, int64_t frameCount) {
  const Vec3 light{0, 200, 0};
  const Vec3 position{0, 0, 0};
  int32_t polar = kStartPolar;
  int32_t azimuth = kStartAzimuth;
  int64_t frames = 0;
  do {
    smoothObjectPass(scene.camera, kSpinnerDistance, polar, azimuth, position, *scene.spinner,
                     light, kShadingGouraud, LaterDrawing::kNone);
    polar += kSpinStep;
    azimuth += kSpinStep;
    endFrame();
    ++frames;
  } while (frames < frameCount);
  return frames;
}

int64_t playNormalPhase(Scene& scene, int64_t frameCount) {
  const Vec3 light{0, 20, 0};
  const Vec3 position{0, 0, 0};
  // Where phase 2 leaves the angles: 250 steps of 3 on.
  constexpr int32_t kTotal = static_cast<int32_t>(kGouraudPhaseFrames) * kSpinStep;
  // The start angles, 67 + 750 = 817 and -61 + 750 = 689, do not depend on how many frames
  // playGouraudPhase was asked for.
  int32_t polar = kStartPolar + kTotal;
  int32_t azimuth = kStartAzimuth + kTotal;
  int64_t frames = 0;
  while (frames < frameCount) {
    smoothObjectPass(scene.camera, kSpinnerDistance, polar, azimuth, position, *scene.spinner,
                     light, kShadingNormal, LaterDrawing::kNone);
    polar += kSpinStep;
    azimuth += kSpinStep;
    endFrame();
    ++frames;
  }
  return frames;
}

void playFrameFloor(int64_t frames) {
  for (int64_t f = 0; f < frames; ++f) {
    fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
    // The back buffer must reach vgaMemory before the next copy overwrites it.
    copyBlock(kFrameBytes, backBuffer, vgaMemory);
    copyBlock(kFrameBytes, clearBuffer, backBuffer);
  }
}

}  // namespace marshook::bench
