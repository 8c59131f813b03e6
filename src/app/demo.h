#pragma once

#include <cstdint>

#include "app/run_options.h"

namespace marshook {

// Frames drawn by the first two phases; the third runs until a key.
constexpr int64_t kLetterPhaseFrames = 52;
constexpr int64_t kGouraudPhaseFrames = 250;

// The fixed script: loads the nine models, then plays the three phases and
// returns when the third finds a key waiting.
void playDemo(const RunOptions& options = {});

}  // namespace marshook
