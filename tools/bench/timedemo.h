#pragma once

// The demo's three phases as separate, repeatable runs: the same passes with
// the same arguments as playDemo, frame for frame, each frame ended by
// endFrame on a back end that shows nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/camera.h"
#include "model/model.h"

namespace marshook::bench {

constexpr int kLetterCount = 8;
// Phase 3 runs until a key; a timedemo needs an end.
constexpr int64_t kNormalPhaseFrames = 250;
constexpr int64_t kGouraudFrames = 250;  // as the demo's phase 2

// The nine models (the letters in load order, then the spinner) and the camera.
struct Scene {
  std::unique_ptr<Model> letters[kLetterCount];
  std::unique_ptr<Model> spinner;
  Camera camera{100};
};

// The demo's own file names, in load order.
extern const char* const kLetterFiles[kLetterCount];
extern const char* const kSpinnerFile;
extern const char* const kPhasePalettes[3];

// Load the letters from dataDir, or the spinner from its path. False, after
// a line on stderr, at the first model that came out empty.
bool loadLetters(Scene& scene, const std::string& dataDir);
bool loadSpinner(Scene& scene, const std::string& path);

// Each plays its phase once from the phase's start values and returns the
// frames drawn. Nothing here allocates or touches a file.
int64_t playLetterPhase(Scene& scene);
// The smooth phases play `frames` frames (the demo's phase 2 plays 250).
int64_t playGouraudPhase(Scene& scene, int64_t frames = kGouraudFrames);
int64_t playNormalPhase(Scene& scene, int64_t frames = kNormalPhaseFrames);

// endFrame's three block operations alone, `frames` times: the memory every
// frame moves whatever it draws.
void playFrameFloor(int64_t frames);

}  // namespace marshook::bench
