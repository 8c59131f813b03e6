#include "geometry/smooth_pass.h"

#include <cstdint>

#include "geometry/placement.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"

namespace marshook {
namespace {

// The face's normal, averaged into the vertex normals of its first three
// corners: each later face weighs as much as all earlier ones together.
void addFaceNormal(Face& face) {
  const Vec3& c0 = *face.viewCorners[0];
  const Vec3 n = cross(*face.viewCorners[1] - c0, *face.viewCorners[2] - c0);
  face.normal = n;
  for (int k = 0; k < 3; ++k) {
    Vec3& v = *face.normalCorners[k];
    v = v.x == NOT_PROJECTED ? n : (v + n) / 2;
  }
}

// Per-vertex intensities of the object being drawn. A corner's intensity
// depends only on its vertex normal and the light, and no normal changes
// during the draw phase, so one per vertex gives the same pixels as one per
// face corner at a third of the cost. Objects with more vertices than this
// compute theirs per corner.
constexpr int32_t kMaxLitVertices = 8192;
int32_t vertexIntensity[kMaxLitVertices];

// The corner's intensity from the table, or computed where the corner's
// normal is not one of the object's vertices 0 to vertexCount - 1 (the spare
// entry past them, or a normal of another object).
int32_t intensityOf(const ModelObject& object, const Vec3* normal, const Vec3& light) {
  const auto offset = reinterpret_cast<uintptr_t>(normal) -
                      reinterpret_cast<uintptr_t>(object.vertexNormals.get());
  const uintptr_t index = offset / sizeof(Vec3);
  if (offset % sizeof(Vec3) == 0 && index < static_cast<uintptr_t>(object.vertexCount)) {
    return vertexIntensity[index];
  }
  return cornerIntensity(*normal, light);
}

}  // namespace

void smoothObjectPass(const Camera& camera, int32_t distance, int32_t polar, int32_t azimuth,
                      const Vec3& /*position: the orbit is about the model's origin*/,
                      Model& model, const Vec3& light, int32_t shadingType) {
  for (int32_t o = 0; o < model.objectCount; ++o) {
    ModelObject& object = model.objects[o];
    for (int32_t i = 0; i < object.vertexCount; ++i) {
      object.screenVertices[i].y = NOT_PROJECTED;
      object.vertexNormals[i].x = NOT_PROJECTED;
    }
  }

  const Vec3 eye = eyeOffset(distance, polar, azimuth);
  for (int32_t o = 0; o < model.objectCount; ++o) {
    ModelObject& object = model.objects[o];
    placeVertices(object, eye, polar, azimuth);

    // Every vertex normal is complete before the first face is drawn; back
    // faces contribute too.
    for (int32_t f = 0; f < object.faceCount; ++f) addFaceNormal(object.faces[f]);

    const bool perVertex = shadingType == kShadingGouraud && object.vertexCount <= kMaxLitVertices;
    if (perVertex) {
      for (int32_t i = 0; i < object.vertexCount; ++i) {
        vertexIntensity[i] = cornerIntensity(object.vertexNormals[i], light);
      }
    }

    for (int32_t f = 0; f < object.faceCount; ++f) {
      Face& face = object.faces[f];
      // A vertex is projected once per pass; testing its marker here spares
      // the call for every later corner that shares it.
      for (int k = 0; k < 3; ++k) {
        if (face.screenCorners[k]->y == NOT_PROJECTED) {
          projectVertex(camera, *face.viewCorners[k], *face.screenCorners[k]);
        }
      }
      if (!isClockwise(face.screenCorners)) continue;
      if (perVertex) {
        const int32_t intensities[3] = {intensityOf(object, face.normalCorners[0], light),
                                        intensityOf(object, face.normalCorners[1], light),
                                        intensityOf(object, face.normalCorners[2], light)};
        fillGouraudIntensities(face.screenCorners, face.viewCorners, intensities);
      } else if (shadingType == kShadingGouraud) {
        fillGouraudTriangle(face.screenCorners, face.viewCorners, face.normalCorners, &light);
      } else if (shadingType == kShadingNormal) {
        fillNormalTriangle(face.screenCorners, face.viewCorners, face.normalCorners, &light);
      }
    }
  }
}

}  // namespace marshook
