/*
 * Tallies a frame in two passes: the model's faces by their faceFate, then the depth entries that
 * a fill changed.
 */
#include "view/frame_counts.h"

#include "display/surface.h"
#include "view/frame_replay.h"

namespace marshook::view {

FrameCounts countFrame(const Camera& camera, const Model& model, bool flat, const int16_t* depths) {
  FrameCounts counts;
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const ModelObject& object = model.objects[o];
    counts.faces += object.faceCount;
    for (int32_t f = 0; f < object.faceCount; ++f) {
      // Each face has one fate, so rejected, culled and drawn add up to faces.
      switch (faceFate(camera, object.faces[f], flat)) {
        case FaceFate::Rejected:
          ++counts.rejected;
          break;
        case FaceFate::Culled:
          ++counts.culled;
          break;
        case FaceFate::Drawn:
          ++counts.drawn;
          break;
      }
    }
  }
  // The comparison adds 0 or 1; depths needs kFrameBytes entries, not yet reset for the next
  // frame.
  for (int i = 0; i < kFrameBytes; ++i) counts.pixels += depths[i] != kDepthReset;
  return counts;
}

}  // namespace marshook::view
