#pragma once

// What the overlay counts of a frame. Derived after the pass from what the
// pass leaves behind (the model's view and screen vertices, the depth
// buffer), so that the passes and fills carry no counter and the demo pays
// nothing for them.

#include <cstdint>

#include "geometry/camera.h"
#include "model/model.h"

namespace marshook::view {

struct FrameCounts {
  int64_t faces = 0;     // in the model
  int64_t rejected = 0;  // by the view volume (only the flat pass tests it)
  int64_t culled = 0;    // not clockwise on the screen
  int64_t drawn = 0;     // triangles handed to a fill
  int64_t pixels = 0;    // frame pixels a fill wrote, each counted once
};

// Right after the pass, before endFrame: `flat` for the flat pass (which
// tests the view volume first), false for the smooth pass (which does not).
// The model must have been drawn at the origin, as the viewer draws it.
FrameCounts countFrame(const Camera& camera, const Model& model, bool flat, const int16_t* depths);

}  // namespace marshook::view
