#include "view/frame_replay.h"

#include <algorithm>
#include <cstring>

#include "display/surface.h"
#include "geometry/flat_pass.h"
#include "geometry/placement.h"
#include "geometry/smooth_pass.h"
#include "raster/flat_fill.h"
#include "raster/gouraud_fill.h"
#include "raster/normal_fill.h"

namespace marshook::view {
namespace {

// Every fill writes a pixel only with a depth greater than the one there,
// so a pixel was written by a triangle exactly when its depth changed: the
// counts need no hook in the fills, only the depths before each triangle.
int16_t depthsBefore[kFrameBytes];

// Corner x or y beyond this leaves a fill's literal stages, whose wrapped
// walks may reach anywhere on its rows: the whole screen is compared then.
constexpr int32_t kPlainReach = 16383;

void fillTriangle(const Face& face, const PassOfFrame& pass) {
  if (pass.flat) {
    // Only the triangle of corners 0, 1 and 2, as the pass draws it.
    fillFlatPolygon(face.screenCorners, face.viewCorners, 2, flatShade(face, pass.light));
  } else if (pass.shadingType == kShadingGouraud) {
    // A corner's intensity is its vertex normal's, however the pass shared
    // the work out.
    const int32_t intensities[3] = {cornerIntensity(*face.normalCorners[0], pass.light),
                                    cornerIntensity(*face.normalCorners[1], pass.light),
                                    cornerIntensity(*face.normalCorners[2], pass.light)};
    fillGouraudIntensities(face.screenCorners, face.viewCorners, intensities);
  } else if (pass.shadingType == kShadingNormal) {
    fillNormalTriangle(face.screenCorners, face.viewCorners, face.normalCorners, &pass.light);
  }
}

// Counts the pixels whose depth the triangle changed, within the frame rows
// and columns its corners span (all of them for a far-flung corner), or
// marks them as the triangle's, and brings depthsBefore up to date there.
void countWrites(const Face& face, PixelOwner number, WriteCounts* writes, PixelOwner* owners) {
  int32_t left = kScreenLeft, right = kScreenRight, bottom = kScreenBottom, top = kScreenTop;
  bool plain = true;
  for (int k = 0; k < 3; ++k) {
    const Vec3& s = *face.screenCorners[k];
    plain = plain && s.x >= -kPlainReach && s.x <= kPlainReach && s.z >= -kPlainReach && s.z <= kPlainReach;
  }
  if (plain) {
    const Vec3& s0 = *face.screenCorners[0];
    const Vec3& s1 = *face.screenCorners[1];
    const Vec3& s2 = *face.screenCorners[2];
    left = std::max(kScreenLeft, std::min({s0.x, s1.x, s2.x}));
    right = std::min(kScreenRight, std::max({s0.x, s1.x, s2.x}));
    bottom = std::max(kScreenBottom, std::min({s0.z, s1.z, s2.z}));
    top = std::min(kScreenTop, std::max({s0.z, s1.z, s2.z}));
  }
  // Screen row y is frame row 99 - y, column x frame column x + 160.
  for (int32_t y = bottom; y <= top; ++y) {
    const int32_t start = (kScreenTop - y) * kScreenWidth - kScreenLeft;
    for (int32_t x = left; x <= right; ++x) {
      const int32_t i = start + x;
      if (zBuffer[i] != depthsBefore[i]) {
        if (writes != nullptr && writes[i] != UINT16_MAX) ++writes[i];
        if (owners != nullptr) owners[i] = number;
        depthsBefore[i] = zBuffer[i];
      }
    }
  }
}

template <class Visit>
void forEachDrawn(const Camera& camera, const Model& model, bool flat, Visit&& visit) {
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const ModelObject& object = model.objects[o];
    for (int32_t f = 0; f < object.faceCount; ++f) {
      const Face& face = object.faces[f];
      if (faceFate(camera, face, flat) == FaceFate::Drawn && !visit(face)) return;
    }
  }
}

}  // namespace

FaceFate faceFate(const Camera& camera, const Face& face, bool flat) {
  // The view vertices the pass placed and, for every face past the
  // view-volume test, the screen corners it projected.
  if (flat && !inViewVolume(camera, *face.viewCorners[0]) && !inViewVolume(camera, *face.viewCorners[1]) &&
      !inViewVolume(camera, *face.viewCorners[2])) {
    return FaceFate::Rejected;
  }
  return isClockwise(face.screenCorners) ? FaceFate::Drawn : FaceFate::Culled;
}

int64_t drawnTriangles(const Camera& camera, const Model& model, bool flat) {
  int64_t count = 0;
  forEachDrawn(camera, model, flat, [&](const Face&) {
    ++count;
    return true;
  });
  return count;
}

const Face* drawnTriangle(const Camera& camera, const Model& model, bool flat, int64_t index) {
  const Face* found = nullptr;
  int64_t n = 0;
  forEachDrawn(camera, model, flat, [&](const Face& face) {
    if (n++ < index) return true;
    found = &face;
    return false;
  });
  return found;
}

int64_t replayFrame(const Camera& camera, Model& model, const PassOfFrame& pass, int64_t upTo,
                    WriteCounts* writes, PixelOwner* owners) {
  fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
  copyBlock(kFrameBytes, clearBuffer, backBuffer);
  const bool watched = writes != nullptr || owners != nullptr;
  if (writes != nullptr) std::memset(writes, 0, sizeof(WriteCounts) * kFrameBytes);
  if (owners != nullptr) std::memset(owners, 0, sizeof(PixelOwner) * kFrameBytes);
  if (watched) std::memcpy(depthsBefore, zBuffer, sizeof depthsBefore);
  int64_t filled = 0;
  forEachDrawn(camera, model, pass.flat, [&](const Face& face) {
    if (upTo >= 0 && filled >= upTo) return false;
    fillTriangle(face, pass);
    ++filled;
    // A model of more than 2^31 triangles is no model the loader reads.
    if (watched) countWrites(face, static_cast<PixelOwner>(filled), writes, owners);
    return true;
  });
  return filled;
}

}  // namespace marshook::view
