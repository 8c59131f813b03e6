#include "tour.h"

#include <cstdint>
#include <vector>

#include "turn_trig.h"

namespace marshook::gendata {
namespace {

// The sizes trade against each other: the ring must fit a sphere of 160 and
// have at least 1,500 faces, and the smooth fills want normals (twice a
// face's area) well above 150 and corners whose normals differ by under 45
// degrees. These give 1,536 faces reaching 158 from the centre, normals of
// about 200 to 380 at every angle the demo turns the ring to, and neighbouring
// corner normals at most 43 degrees apart (tests/data checks all of it).
constexpr int32_t kRingRadius = 104;  // centre of the tube from the z axis
constexpr int32_t kTubeRadius = 54;
constexpr int32_t kRingSteps = 32;  // around the z axis
constexpr int32_t kTubeSteps = 24;  // around the tube
// How far the tube's steps are evened out by area, in tenths: 0 spaces them
// by angle (faces on the inside of the ring much smaller than outside), 10
// by area (equal faces, but long steps round the inside).
constexpr int32_t kAreaEvening = 10;

// Where around the tube step j lies, as a fraction of a turn (2^-32 units).
// Evening out by area means solving t + c sin(2 pi t) = j / kTubeSteps with
// c = evening * tubeRadius / (2 pi ringRadius); the map is a contraction
// (2 pi c < 1), so plain iteration converges.
uint32_t tubeAngle(int32_t j, int32_t tubeSteps) {
  // 2 pi scaled by 2^30.
  constexpr int64_t kTwoPi = 6746518852;
  const int64_t ratio = (static_cast<int64_t>(kAreaEvening) * kTubeRadius << kTrigShift) / (10 * kRingRadius);
  const int64_t c = (ratio << kTrigShift) / kTwoPi;  // scaled by 2^30
  const int64_t target = static_cast<int64_t>(turnFraction(j, tubeSteps));
  int64_t t = target;
  for (int i = 0; i < 64; ++i) {
    // c sin in 2^-60 turns, down to the 2^-32 of t.
    t = target - ((c * sinTurn(static_cast<uint32_t>(t))) >> (2 * kTrigShift - 32));
  }
  return static_cast<uint32_t>(t);
}

// The ring as ringSteps x tubeSteps quadrilaterals of two triangles each;
// ring steps first to last - 1 only, with the vertices of ring step last
// closing them (the first again when last is ringSteps).
Mesh makeRing(int32_t ringSteps, int32_t tubeSteps, int32_t first, int32_t last) {
  Mesh mesh;
  std::vector<int64_t> tubeCos(tubeSteps), tubeSin(tubeSteps);
  for (int32_t j = 0; j < tubeSteps; ++j) {
    const uint32_t a = tubeAngle(j, tubeSteps);
    tubeCos[j] = cosTurn(a);
    tubeSin[j] = sinTurn(a);
  }
  // A slice short of the whole ring carries its closing ring step itself.
  const bool whole = first == 0 && last == ringSteps;
  const int32_t rings = whole ? ringSteps : last - first + 1;
  for (int32_t r = 0; r < rings; ++r) {
    const uint32_t b = turnFraction(first + r, ringSteps);
    const int64_t cb = cosTurn(b), sb = sinTurn(b);
    for (int32_t j = 0; j < tubeSteps; ++j) {
      // Distance from the axis, scaled by 2^30.
      const __int128 rho = (static_cast<__int128>(kRingRadius) << kTrigShift) + kTubeRadius * tubeCos[j];
      mesh.vertices.push_back({roundShift(rho * cb, 2 * kTrigShift), roundShift(rho * sb, 2 * kTrigShift),
                               roundShift(static_cast<__int128>(kTubeRadius) * tubeSin[j], kTrigShift)});
    }
  }
  // Step i runs anticlockwise round the z axis, step j from the outer
  // equator upwards: (a, b, c) then has its cross product pointing outwards.
  for (int32_t i = 0; i < last - first; ++i) {
    for (int32_t j = 0; j < tubeSteps; ++j) {
      const int32_t next = (i + 1) % rings, up = (j + 1) % tubeSteps;
      const int32_t a = i * tubeSteps + j, b = next * tubeSteps + j;
      const int32_t c = next * tubeSteps + up, d = i * tubeSteps + up;
      mesh.triangles.push_back({a, b, c});
      mesh.triangles.push_back({a, c, d});
    }
  }
  return mesh;
}

}  // namespace

Mesh makeTour() { return makeRing(kRingSteps, kTubeSteps, 0, kRingSteps); }

std::vector<FineModel> fineModels() {
  // Ring and tube steps in the tour's proportions, about 15,000, 150,000
  // and 1,000,000 triangles; the largest in slices of 128,000 faces, well
  // inside the loader's limit per object.
  return {{"tour-15k.3d1", 96, 80, 1}, {"tour-150k.3d1", 320, 240, 1}, {"tour-1m.3d1", 800, 640, 8}};
}

std::vector<Mesh> makeFineTour(const FineModel& model) {
  std::vector<Mesh> objects;
  for (int32_t k = 0; k < model.objects; ++k) {
    const int32_t first = model.ringSteps * k / model.objects;
    const int32_t last = model.ringSteps * (k + 1) / model.objects;
    objects.push_back(makeRing(model.ringSteps, model.tubeSteps, first, last));
  }
  return objects;
}

}  // namespace marshook::gendata
