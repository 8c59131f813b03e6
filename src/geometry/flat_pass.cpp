#include "geometry/flat_pass.h"

#include <cmath>

#include "geometry/placement.h"
#include "geometry/stage_clock.h"
#include "math/fixed.h"
#include "raster/flat_fill.h"

namespace marshook {

int flatShade(const Face& face, const Vec3& light) {
  const Vec3& c0 = *face.viewCorners[0];
  const Vec3& c1 = *face.viewCorners[1];
  const Vec3& c2 = *face.viewCorners[2];
  const Vec3 n = cross(c1 - c0, c2 - c0);
  const Vec3 l = light - c0;
  const int32_t dotNL = dot(n, l);
  // Squared lengths scaled down by 256 so that their roots' product fits.
  const int32_t nn = dot(n, n) >> 8;
  const int32_t ll = dot(l, l) >> 8;
  // A negative square length has wrapped (a normal or light vector too long
  // for 32 bits) and has no root: such a face is drawn dark rather than
  // converting a NaN.
  if (nn < 0 || ll < 0) return 0;
  const int32_t lengths =
      static_cast<int32_t>(std::sqrt(static_cast<double>(nn)) * std::sqrt(static_cast<double>(ll)));
  // A face too small for its normal to survive the scaling, or a light on
  // its first corner, gets no light: dark is the safe colour.
  if (lengths == 0) return 0;
  const int32_t q = divTrunc(dotNL, lengths);
  if (q > 254) return 254;
  return q > 0 ? q : 0;
}

void flatObjectPass(const Camera& camera, int32_t distance, int32_t polar, int32_t azimuth,
                    const Vec3& position, Model& model, const Vec3& light,
                    int32_t /*shadingType*/) {
  for (int32_t i = 0; i < model.objectCount; ++i) {
    ModelObject& object = model.objects[i];
    for (int32_t v = 0; v < object.vertexCount; ++v) object.screenVertices[v].y = NOT_PROJECTED;
  }
  const Vec3 eye = eyeOffset(distance, polar, azimuth);
  for (int32_t i = 0; i < model.objectCount; ++i) {
    ModelObject& object = model.objects[i];
    placeVertices(object, eye, polar, azimuth);
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      object.viewVertices[v] = object.viewVertices[v] + position;
    }
    if (passStageClock != nullptr) passStageClock->mark(PassStage::PlaceAndProject);
    for (int32_t j = 0; j < object.faceCount; ++j) {
      Face& face = object.faces[j];
      // Accepted at the first of corners 0 to 2 found inside.
      if (!inViewVolume(camera, *face.viewCorners[0]) &&
          !inViewVolume(camera, *face.viewCorners[1]) &&
          !inViewVolume(camera, *face.viewCorners[2])) {
        continue;
      }
      // A vertex is projected once per pass; testing its marker here spares
      // the call for every later corner that shares it.
      for (int c = 0; c < 3; ++c) {
        if (face.screenCorners[c]->y == NOT_PROJECTED) {
          projectVertex(camera, *face.viewCorners[c], *face.screenCorners[c]);
        }
      }
      if (!isClockwise(face.screenCorners)) continue;
      const int colour = flatShade(face, light);
      // Only the triangle of corners 0, 1 and 2 is drawn, whatever the corner count.
      fillFlatPolygon(face.screenCorners, face.viewCorners, 2, colour);
    }
    if (passStageClock != nullptr) passStageClock->mark(PassStage::Drawing);
  }
}

}  // namespace marshook
