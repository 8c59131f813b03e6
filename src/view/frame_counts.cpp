#include "view/frame_counts.h"

#include "display/surface.h"
#include "geometry/placement.h"

namespace marshook::view {

FrameCounts countFrame(const Camera& camera, const Model& model, bool flat, const int16_t* depths) {
  FrameCounts counts;
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const ModelObject& object = model.objects[o];
    counts.faces += object.faceCount;
    for (int32_t f = 0; f < object.faceCount; ++f) {
      const Face& face = object.faces[f];
      // The pass's own tests on the pass's own results: the view vertices
      // it placed and, for every face past the view-volume test, the screen
      // corners it projected.
      if (flat && !inViewVolume(camera, *face.viewCorners[0]) && !inViewVolume(camera, *face.viewCorners[1]) &&
          !inViewVolume(camera, *face.viewCorners[2])) {
        ++counts.rejected;
      } else if (!isClockwise(face.screenCorners)) {
        ++counts.culled;
      } else {
        ++counts.drawn;
      }
    }
  }
  for (int i = 0; i < kFrameBytes; ++i) counts.pixels += depths[i] != kDepthReset;
  return counts;
}

}  // namespace marshook::view
