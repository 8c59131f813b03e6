// The smooth pass's vertex and face stages in vectors, compiled once per
// instruction set and chosen at run time, as the row kernels are. A lane
// does what the scalar loop does for its item: 32-bit products that wrap,
// arithmetic shifts, and divisions in double precision, whose truncated
// quotient of two 32-bit integers is exactly the integer division's (see
// divideLanes). Vertices and faces are read where they lie, so there are
// no copies to keep in step.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/simd/smooth_stages.cpp"
#include "geometry/smooth_stages.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>

#include "geometry/camera.h"
#include "math/fixed.h"
#include "math/math_tables.h"
#include "math/simd/divide_lanes-inl.h"
#include "model/lean_faces.h"
#include "raster/smooth_common.h"

HWY_BEFORE_NAMESPACE();
namespace marshook {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR || !HWY_HAVE_FLOAT64

// Without real vectors the scalar loops do everything.
int32_t PlaceAndProject(ModelObject&, const Placement&, int32_t, int32_t begin, int32_t) {
  return begin;
}
int32_t FaceNormals(ModelObject&, int32_t begin, int32_t, bool, int32_t) { return begin; }
int32_t FoldNormals(ModelObject&, int32_t begin, int32_t) { return begin; }
int32_t Intensities(ModelObject&, int32_t begin, int32_t, const Vec3&) { return begin; }

#else

namespace hn = hwy::HWY_NAMESPACE;

// Full vectors for items read in order (the table gather takes no
// narrower ones).
using D = hn::ScalableTag<int32_t>;
using V = hn::Vec<D>;

// The Vec3 arrays as 32-bit words: x, y, z of item i at 3i, 3i + 1, 3i + 2.
inline const int32_t* words(const Vec3* v) { return &v->x; }
inline int32_t* words(Vec3* v) { return &v->x; }

int32_t PlaceAndProject(ModelObject& object, const Placement& p, int32_t scale, int32_t begin,
                        int32_t end) {
  const D d;
  const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
  const int32_t* const from = words(object.objectVertices.get());
  int32_t* const view = words(object.viewVertices.get());
  int32_t* const screen = words(object.screenVertices.get());
  const int32_t* const incidenceStart = object.lean->incidenceStart.get();
  const V ex = hn::Set(d, p.eye.x), ey = hn::Set(d, p.eye.y), ez = hn::Set(d, p.eye.z);
  const V cb = hn::Set(d, p.cosBeta), sb = hn::Set(d, p.sinBeta);
  const V cg = hn::Set(d, p.cosGamma), sg = hn::Set(d, p.sinGamma);
  const V scales = hn::Set(d, scale), one = hn::Set(d, 1), marker = hn::Set(d, NOT_PROJECTED);
  int32_t i = begin;
  for (; i + lanes <= end; i += lanes) {
    V x, y, z;
    hn::LoadInterleaved3(d, from + 3 * i, x, y, z);
    x = hn::Sub(x, ex);
    y = hn::Sub(y, ey);
    z = hn::Sub(z, ez);
    const V x1 = hn::ShiftRight<kFixedShift>(hn::Sub(hn::Mul(x, cb), hn::Mul(y, sb)));
    const V y1 = hn::ShiftRight<kFixedShift>(hn::Add(hn::Mul(x, sb), hn::Mul(y, cb)));
    const V y2 = hn::ShiftRight<kFixedShift>(hn::Sub(hn::Mul(y1, cg), hn::Mul(z, sg)));
    const V z2 = hn::ShiftRight<kFixedShift>(hn::Add(hn::Mul(y1, sg), hn::Mul(z, cg)));
    hn::StoreInterleaved3(x1, y2, z2, d, view + 3 * i);

    const V depth = hn::IfThenElse(hn::Lt(y2, hn::Zero(d)), hn::Neg(y2), one);
    const V sx = divideLanes(d, hn::Mul(x1, scales), depth);
    const V sz = divideLanes(d, hn::Mul(z2, scales), depth);
    const auto named =
        hn::Ne(hn::LoadU(d, incidenceStart + i + 1), hn::LoadU(d, incidenceStart + i));
    V oldX, oldY, oldZ;
    hn::LoadInterleaved3(d, screen + 3 * i, oldX, oldY, oldZ);
    hn::StoreInterleaved3(hn::IfThenElse(named, sx, oldX), hn::IfThenZeroElse(named, marker),
                          hn::IfThenElse(named, sz, oldZ), d, screen + 3 * i);
  }
  return i;
}

// The rows a triangle's fill draws in as bands of 1 << shift rows (see
// bandsDrawn in smooth_pass.cpp), from its corners' screen columns x and
// rows z.
template <class DF, class VF = hn::Vec<DF>>
VF bandsDrawn(DF d, VF x0, VF x1, VF x2, VF z0, VF z1, VF z2, int32_t shift) {
  const VF one = hn::Set(d, 1);
  const auto column = hn::And(hn::Eq(x0, x1), hn::Eq(x1, x2));
  const VF low = hn::Min(hn::Min(z0, z1), z2);
  const VF high = hn::Max(hn::Max(z0, z1), z2);
  // Minus the number of corners on the lowest row.
  const VF lowest = hn::Add(hn::Add(hn::VecFromMask(d, hn::Eq(z0, low)),
                                   hn::VecFromMask(d, hn::Eq(z1, low))),
                           hn::VecFromMask(d, hn::Eq(z2, low)));
  const auto sliver = hn::And(hn::Eq(hn::Sub(high, low), one), hn::Eq(lowest, hn::Set(d, -1)));
  const VF bottom = hn::Max(low, hn::Set(d, kSmoothBottomRow));
  const VF top = hn::Min(hn::Sub(high, one), hn::Set(d, kSmoothTopRow));
  const auto none = hn::Or(hn::Or(column, sliver), hn::Or(hn::Eq(low, high), hn::Gt(bottom, top)));
  // Held to the fill's rows so that every shift is in range; a face outside
  // them has no bands anyway.
  const VF first = hn::ShiftRightSame(
      hn::Sub(hn::Set(d, kScreenTop), hn::Max(top, hn::Set(d, kSmoothBottomRow))), shift);
  const VF last = hn::ShiftRightSame(
      hn::Sub(hn::Set(d, kScreenTop), hn::Min(bottom, hn::Set(d, kSmoothTopRow))), shift);
  const VF bands = hn::AndNot(hn::Sub(one << first, one), hn::Sub(hn::Set(d, 2) << last, one));
  return hn::IfThenZeroElse(none, bands);
}

// Faces and vertices eight to a vector at most (256 bits) where each lane
// reads a Vec3 found by index: the Vec3s are loaded a 128-bit block each
// and transposed into lanes (see loadLanes), which on wider vectors would
// take more shuffles than it saves.
using FaceTag = hn::CappedTag<int32_t, 8>;
using FaceV = hn::Vec<FaceTag>;
using BlockTag = hn::CappedTag<int32_t, 4>;
constexpr int32_t kFaceBlocks = static_cast<int32_t>(hn::MaxLanes(FaceTag()) / 4);

// Lane q's x, y and z from element indexOf(q) of a Vec3 array as words.
// Each element is loaded as a block: x, y, z and the next element's x, which
// for the last element is the spare that each array read so holds past it.
// Gathers would cost a load per lane, and on some processors more.
template <int32_t blocks = kFaceBlocks, class IndexOf>
HWY_INLINE void loadLanes(const int32_t* words, IndexOf indexOf, FaceV& x, FaceV& y, FaceV& z) {
  const hn::CappedTag<int32_t, 4 * blocks> d;
  const BlockTag d4;
  const hn::Repartition<int64_t, decltype(d)> d64;
  hn::Vec<decltype(d)> r[4];
  for (int j = 0; j < 4; ++j) {
    // Block b of r[j] holds lane 4b + j, so that after the transpose the
    // lanes are in order.
    const auto low = hn::LoadU(d4, words + 3 * ptrdiff_t{indexOf(j)});
    if constexpr (blocks == 1) {
      r[j] = low;
    } else {
      static_assert(blocks == 2, "at most two blocks a vector");
      r[j] = hn::Combine(d, hn::LoadU(d4, words + 3 * ptrdiff_t{indexOf(4 + j)}), low);
    }
  }
  const auto xy01 = hn::BitCast(d64, hn::InterleaveLower(r[0], r[1]));
  const auto xy23 = hn::BitCast(d64, hn::InterleaveLower(r[2], r[3]));
  const auto zw01 = hn::BitCast(d64, hn::InterleaveUpper(d, r[0], r[1]));
  const auto zw23 = hn::BitCast(d64, hn::InterleaveUpper(d, r[2], r[3]));
  x = hn::BitCast(d, hn::InterleaveLower(xy01, xy23));
  y = hn::BitCast(d, hn::InterleaveUpper(d64, xy01, xy23));
  z = hn::BitCast(d, hn::InterleaveLower(zw01, zw23));
}

// Corner k's vertices of the faces whose corners start at `corners`.
HWY_INLINE void cornerVertices(const int32_t* words, const int32_t* corners, int k, FaceV& x,
                               FaceV& y, FaceV& z) {
  loadLanes(words, [corners, k](int q) { return corners[3 * q + k]; }, x, y, z);
}

int32_t FaceNormals(ModelObject& object, int32_t begin, int32_t end, bool drawnOnly,
                    int32_t bandShift) {
  const FaceTag d;
  const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
  LeanFaces& lean = *object.lean;
  const int32_t* const corners = lean.corners.get();
  const int32_t* const view = words(object.viewVertices.get());
  const int32_t* const screen = words(object.screenVertices.get());
  int32_t* const normals = words(lean.faceNormals.get());
  uint32_t* const drawBands = lean.drawBands.get();
  const FaceV allBands = hn::Set(d, static_cast<int32_t>(kAllBands));
  int32_t f = begin;
  for (; f + lanes <= end; f += lanes) {
    const int32_t* const faceCorners = corners + 3 * ptrdiff_t{f};
    FaceV v0x, v0y, v0z, ax, ay, az, bx, by, bz;
    cornerVertices(view, faceCorners, 0, v0x, v0y, v0z);
    cornerVertices(view, faceCorners, 1, ax, ay, az);
    cornerVertices(view, faceCorners, 2, bx, by, bz);
    ax = hn::Sub(ax, v0x), ay = hn::Sub(ay, v0y), az = hn::Sub(az, v0z);
    bx = hn::Sub(bx, v0x), by = hn::Sub(by, v0y), bz = hn::Sub(bz, v0z);
    hn::StoreInterleaved3(hn::Sub(hn::Mul(ay, bz), hn::Mul(az, by)),
                          hn::Sub(hn::Mul(az, bx), hn::Mul(ax, bz)),
                          hn::Sub(hn::Mul(ax, by), hn::Mul(ay, bx)), d, normals + 3 * f);

    // Screen y lives in the z field (the y field holds the marker).
    FaceV s0x, s0z, s1x, s1z, s2x, s2z, unused;
    cornerVertices(screen, faceCorners, 0, s0x, unused, s0z);
    cornerVertices(screen, faceCorners, 1, s1x, unused, s1z);
    cornerVertices(screen, faceCorners, 2, s2x, unused, s2z);
    const FaceV turn = hn::Sub(hn::Mul(hn::Sub(s2z, s0z), hn::Sub(s1x, s0x)),
                               hn::Mul(hn::Sub(s2x, s0x), hn::Sub(s1z, s0z)));
    const FaceV bands =
        drawnOnly ? bandsDrawn(d, s0x, s1x, s2x, s0z, s1z, s2z, bandShift) : allBands;
    const hn::RebindToUnsigned<FaceTag> du;
    hn::StoreU(hn::BitCast(du, hn::IfThenElseZero(hn::Lt(turn, hn::Zero(d)), bands)), du,
               drawBands + f);
  }
  return f;
}

// Truncated halves, as divTrunc(s, 2): a negative sum gets one added first.
HWY_INLINE FaceV half(FaceV s) { return hn::ShiftRight<1>(hn::Sub(s, hn::ShiftRight<31>(s))); }

int32_t FoldNormals(ModelObject& object, int32_t begin, int32_t end) {
  const FaceTag d;
  const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
  LeanFaces& lean = *object.lean;
  const int32_t* const incidenceStart = lean.incidenceStart.get();
  const int32_t* const incidence = lean.incidence.get();
  const int32_t* const faceNormals = words(lean.faceNormals.get());
  int32_t* const normals = words(object.vertexNormals.get());
  const FaceV marker = hn::Set(d, NOT_PROJECTED);
  alignas(32) int32_t entries[hn::MaxLanes(FaceTag())];
  const auto faceOf = [&entries, incidence](int q) { return incidence[entries[q]]; };
  int32_t v = begin;
  for (; v + lanes <= end; v += lanes) {
    const FaceV first = hn::LoadU(d, incidenceStart + v);
    const FaceV count = hn::Sub(hn::LoadU(d, incidenceStart + v + 1), first);
    const auto named = hn::Gt(count, hn::Zero(d));
    // Past its own entries a lane reads its last again, to no effect; a
    // vertex no face names reads entry 0 (there is always one).
    const FaceV lastEntry = hn::Max(hn::Sub(hn::Add(first, count), hn::Set(d, 1)), hn::Zero(d));
    hn::Store(hn::Min(first, lastEntry), d, entries);
    FaceV x, y, z;
    loadLanes(faceNormals, faceOf, x, y, z);
    const int32_t most = hn::GetLane(hn::MaxOfLanes(d, count));
    for (int32_t k = 1; k < most; ++k) {
      const FaceV step = hn::Set(d, k);
      hn::Store(hn::Min(hn::Add(first, step), lastEntry), d, entries);
      FaceV fx, fy, fz;
      loadLanes(faceNormals, faceOf, fx, fy, fz);
      const auto more = hn::Gt(count, step);
      const auto unset = hn::Eq(x, marker);
      x = hn::IfThenElse(more, hn::IfThenElse(unset, fx, half(hn::Add(x, fx))), x);
      y = hn::IfThenElse(more, hn::IfThenElse(unset, fy, half(hn::Add(y, fy))), y);
      z = hn::IfThenElse(more, hn::IfThenElse(unset, fz, half(hn::Add(z, fz))), z);
    }
    // A vertex no face names keeps its normal and marker.
    FaceV oldX, oldY, oldZ;
    hn::LoadInterleaved3(d, normals + 3 * v, oldX, oldY, oldZ);
    hn::StoreInterleaved3(hn::IfThenElse(named, x, oldX), hn::IfThenElse(named, y, oldY),
                          hn::IfThenElse(named, z, oldZ), d, normals + 3 * v);
  }
  return v;
}

int32_t Intensities(ModelObject& object, int32_t begin, int32_t end, const Vec3& light) {
  const D d;
  const hn::RebindToUnsigned<D> du;
  const int32_t lanes = static_cast<int32_t>(hn::Lanes(d));
  LeanFaces& lean = *object.lean;
  const int32_t* const incidenceStart = lean.incidenceStart.get();
  const int32_t* const normals = words(object.vertexNormals.get());
  int32_t* const intensities = lean.intensities.get();
  // sqrtTable's entries read a word each, as the top byte of the word that
  // ends in it: the word never reaches past the tables.
  const int32_t* const tableWords = reinterpret_cast<const int32_t*>(&mathTables);
  const V rootOffset = hn::Set(d, static_cast<int32_t>(offsetof(MathTables, sqrtTable)) - 3);
  const V lightX = hn::Set(d, light.x), lightY = hn::Set(d, light.y), lightZ = hn::Set(d, light.z);
  const V lightLength = hn::Set(d, clampedRoot(dot(light, light) >> 8));
  int32_t v = begin;
  for (; v + lanes <= end; v += lanes) {
    // cornerIntensity, lane by lane.
    V x, y, z;
    hn::LoadInterleaved3(d, normals + 3 * v, x, y, z);
    const V squared = hn::Add(hn::Add(hn::Mul(x, x), hn::Mul(y, y)), hn::Mul(z, z));
    const V index = hn::Min(hn::Max(hn::ShiftRight<8>(squared), hn::Zero(d)),
                            hn::Set(d, kSqrtTableSize - 1));
    const V length = hn::BitCast(
        d, hn::ShiftRight<24>(
               hn::BitCast(du, hn::GatherOffset(d, tableWords, hn::Add(index, rootOffset)))));
    const V divisor = hn::Mul(length, lightLength);
    const auto lit = hn::Gt(divisor, hn::Zero(d));
    const V lighting =
        hn::Add(hn::Add(hn::Mul(x, lightX), hn::Mul(y, lightY)), hn::Mul(z, lightZ));
    const V q = divideLanes(d, lighting, hn::IfThenElse(lit, divisor, hn::Set(d, 1)));
    const V intensity = hn::IfThenElseZero(lit, hn::Min(hn::Max(q, hn::Zero(d)), hn::Set(d, 254)));
    // A vertex no face names keeps the intensity it had.
    const auto named =
        hn::Ne(hn::LoadU(d, incidenceStart + v + 1), hn::LoadU(d, incidenceStart + v));
    hn::StoreU(hn::IfThenElse(named, intensity, hn::LoadU(d, intensities + v)), d, intensities + v);
  }
  return v;
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace marshook
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace marshook {

HWY_EXPORT(PlaceAndProject);
HWY_EXPORT(FaceNormals);
HWY_EXPORT(FoldNormals);
HWY_EXPORT(Intensities);

int32_t placeAndProjectVectors(ModelObject& object, const Placement& placement, int32_t scale,
                               int32_t begin, int32_t end) {
  return HWY_DYNAMIC_DISPATCH(PlaceAndProject)(object, placement, scale, begin, end);
}

int32_t faceNormalsVectors(ModelObject& object, int32_t begin, int32_t end, bool drawnOnly,
                           int32_t bandShift) {
  return HWY_DYNAMIC_DISPATCH(FaceNormals)(object, begin, end, drawnOnly, bandShift);
}

int32_t foldNormalsVectors(ModelObject& object, int32_t begin, int32_t end) {
  return HWY_DYNAMIC_DISPATCH(FoldNormals)(object, begin, end);
}

int32_t intensitiesVectors(ModelObject& object, int32_t begin, int32_t end, const Vec3& light) {
  return HWY_DYNAMIC_DISPATCH(Intensities)(object, begin, end, light);
}

}  // namespace marshook
#endif
