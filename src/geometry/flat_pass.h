#pragma once

#include <cstdint>

#include "geometry/camera.h"
#include "model/model.h"

namespace marshook {

// The shade 0 to 254 of a face lit from the view-space point `light`.
int flatShade(const Face& face, const Vec3& light);

// Draws the model with one colour per face. `shadingType` is not consulted.
void flatObjectPass(const Camera& camera, int32_t distance, int32_t polar, int32_t azimuth,
                    const Vec3& position, Model& model, const Vec3& light, int32_t shadingType);

}  // namespace marshook
