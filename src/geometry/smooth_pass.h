#pragma once

#include <cstdint>

#include "geometry/camera.h"
#include "model/model.h"

namespace marshook {

constexpr int32_t kShadingGouraud = 3;
constexpr int32_t kShadingNormal = 4;

// Whether anything is drawn into the frame after a pass. With nothing, a
// pass on several threads does endFrame's blocks itself, each band's rows
// as soon as they are drawn, while they are still in the cache of the core
// that drew them (endFrame then only shows the frame).
enum class LaterDrawing : uint8_t { kMay, kNone };

// Draws the model with vertex normals: Gouraud (shading type 3) or
// normal-interpolated (4); any other type draws nothing. The position is not
// applied.
void smoothObjectPass(const Camera& camera, int32_t distance, int32_t polar, int32_t azimuth,
                      const Vec3& position, Model& model, const Vec3& light, int32_t shadingType,
                      LaterDrawing later = LaterDrawing::kMay);

// Where the last smooth pass's wall time went, stage by stage, summed over
// its objects, in nanoseconds: placement and projection, face normals and
// bands, vertex normals and intensities, the drawing. Taken only while the
// frame stage clock is on (setFrameStageClock in geometry/worker_pool.h);
// all zero otherwise.
struct SmoothPassCosts {
  int64_t place = 0, faces = 0, fold = 0, draw = 0;
};
SmoothPassCosts lastSmoothPassCosts();

}  // namespace marshook
