/*
 * Turns an object's vertices from model space into view space for an eye on a sphere around the
 * origin, in fixed point: the table values are looked up once per call, then each vertex is offset
 * and turned twice.
 */
#include "geometry/placement.h"

#include "math/fixed.h"
#include "math/math_tables.h"

namespace marshook {
namespace {

int32_t sine(int32_t angle) { return mathTables.sinTable[angleIndex(angle)]; }
int32_t cosine(int32_t angle) { return mathTables.cosTable[angleIndex(angle)]; }

}  // namespace

Vec3 eyeOffset(int32_t distance, int32_t polar, int32_t azimuth) {
  const int32_t t = scaleFixed(distance, sine(polar));
  return {scaleFixed(t, cosine(azimuth)), scaleFixed(t, sine(azimuth)),
          scaleFixed(distance, cosine(polar))};
}

void placeVertices(ModelObject& object, const Vec3& eye, int32_t polar, int32_t azimuth) {
  placeVertexRange(object, eye, polar, azimuth, 0, object.vertexCount);
}

Placement placementFor(const Vec3& eye, int32_t polar, int32_t azimuth) {
  // With 64 a quarter turn, the origin seen from eyeOffset's eye at distance 400 lands near (0,
  // -400, 0): what lies in front has negative y.
  const int32_t beta = 64 - azimuth;
  const int32_t gamma = polar - 64;
  return {eye, cosine(beta), sine(beta), cosine(gamma), sine(gamma)};
}

void placeVertexRange(ModelObject& object, const Vec3& eye, int32_t polar, int32_t azimuth,
                      int32_t begin, int32_t end) {
  const Placement p = placementFor(eye, polar, azimuth);
  const int32_t cb = p.cosBeta, sb = p.sinBeta, cg = p.cosGamma, sg = p.sinGamma;
  // Starts from objectVertices each time, so rounding never builds up between calls; an empty
  // range writes nothing.
  for (int32_t i = begin; i < end; ++i) {
    const Vec3 v = object.objectVertices[i] - eye;
    // Each pair of products is summed in 32 bits and shifted once.
    const int32_t x1 = (v.x * cb - v.y * sb) >> kFixedShift;
    const int32_t y1 = (v.x * sb + v.y * cb) >> kFixedShift;
    // Uses y1 already shifted down; PlaceAndProject shifts at the same points, which keeps both
    // results identical.
    const int32_t y2 = (y1 * cg - v.z * sg) >> kFixedShift;
    const int32_t z2 = (y1 * sg + v.z * cg) >> kFixedShift;
    object.viewVertices[i] = {x1, y2, z2};
  }
}

}  // namespace marshook
