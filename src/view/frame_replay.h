#pragma once

// The frame's triangles again, after the pass: which faces it drew, culled
// or rejected, and the frame drawn again from a cleared one through the same
// fills in the one-thread face order, up to any triangle, with the writes
// of each pixel counted if asked. Everything is read from what the pass
// leaves (view and screen vertices, vertex normals), so the passes carry no
// hook and the demo pays nothing for it.

#include <cstdint>

#include "geometry/camera.h"
#include "math/vec3.h"
#include "model/model.h"

namespace marshook::view {

enum class FaceFate : uint8_t {
  Rejected,  // outside the view volume (only the flat pass tests it)
  Culled,    // not clockwise on the screen: a back face, or edge-on
  Drawn,     // handed to a fill
};

// The pass whose frame is replayed: the flat pass (which tests the view
// volume first) or a smooth one, with the light it was given.
struct PassOfFrame {
  bool flat = false;
  int32_t shadingType = 0;  // kShadingGouraud or kShadingNormal for a smooth pass
  Vec3 light{0, 0, 0};
};

// The pass's own tests on the pass's own results.
FaceFate faceFate(const Camera& camera, const Face& face, bool flat);

// The triangles the pass handed to a fill.
int64_t drawnTriangles(const Camera& camera, const Model& model, bool flat);

// Writes per pixel, kFrameBytes entries in frame order; they stop at the
// largest value rather than wrap.
using WriteCounts = uint16_t;

// Which triangle wrote a pixel last, kFrameBytes entries in frame order:
// its number in the fill order plus one, 0 for none.
using PixelOwner = int32_t;

// Clears the back buffer and depth buffer as endFrame does, then fills the
// first `upTo` triangles the pass drew (all of them for upTo < 0 or beyond
// their number) in the one-thread face order, objects and faces in model
// order, whatever number of threads the pass used: with every triangle the
// frame is the pass's, byte for byte. With `writes`, every pixel a fill
// wrote (passed the depth test) is counted there, from zero; with `owners`,
// the triangle that wrote it last is kept there. Returns the triangles
// filled.
int64_t replayFrame(const Camera& camera, Model& model, const PassOfFrame& pass, int64_t upTo,
                    WriteCounts* writes = nullptr, PixelOwner* owners = nullptr);

// The triangle number `index` in that order (0 is the first), null if none.
const Face* drawnTriangle(const Camera& camera, const Model& model, bool flat, int64_t index);

}  // namespace marshook::view
