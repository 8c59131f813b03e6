#pragma once

// The cost of each stage of an object pass, for the viewer's overlay. The
// flat pass looks at passStageClock once per stage and object (the smooth
// pass's stages are timed by the frame threads' own stage clock); it is
// null except while the overlay shows, so the demo and the bench take no
// time from the clock.

#include <cstdint>

namespace marshook {

enum class PassStage : uint8_t {
  PlaceAndProject,  // the flat pass: placement only, as it projects face by face
  FaceNormals,      // and the bands each face is drawn in
  VertexNormals,    // and the Gouraud intensities
  Drawing,          // the flat pass: its faces' tests, projection, shading and fills
};
constexpr int kPassStages = 4;

struct PassStageClock {
  // Microseconds, summed over the objects since start().
  int64_t micros[kPassStages] = {};
  int64_t since = 0;

  void start();
  // The time since start() or the last mark goes to `stage`.
  void mark(PassStage stage);
};

// Marked by the thread that runs the flat pass.
extern PassStageClock* passStageClock;

}  // namespace marshook
