#include "tour.h"

#include <cstdint>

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
uint32_t tubeAngle(int32_t j) {
  // 2 pi scaled by 2^30.
  constexpr int64_t kTwoPi = 6746518852;
  const int64_t ratio = (static_cast<int64_t>(kAreaEvening) * kTubeRadius << kTrigShift) / (10 * kRingRadius);
  const int64_t c = (ratio << kTrigShift) / kTwoPi;  // scaled by 2^30
  const int64_t target = static_cast<int64_t>(turnFraction(j, kTubeSteps));
  int64_t t = target;
  for (int i = 0; i < 64; ++i) {
    // c sin in 2^-60 turns, down to the 2^-32 of t.
    t = target - ((c * sinTurn(static_cast<uint32_t>(t))) >> (2 * kTrigShift - 32));
  }
  return static_cast<uint32_t>(t);
}

}  // namespace

Mesh makeTour() {
  Mesh mesh;
  int64_t tubeCos[kTubeSteps], tubeSin[kTubeSteps];
  for (int32_t j = 0; j < kTubeSteps; ++j) {
    const uint32_t a = tubeAngle(j);
    tubeCos[j] = cosTurn(a);
    tubeSin[j] = sinTurn(a);
  }
  for (int32_t i = 0; i < kRingSteps; ++i) {
    const uint32_t b = turnFraction(i, kRingSteps);
    const int64_t cb = cosTurn(b), sb = sinTurn(b);
    for (int32_t j = 0; j < kTubeSteps; ++j) {
      // Distance from the axis, scaled by 2^30.
      const __int128 rho = (static_cast<__int128>(kRingRadius) << kTrigShift) + kTubeRadius * tubeCos[j];
      mesh.vertices.push_back({roundShift(rho * cb, 2 * kTrigShift), roundShift(rho * sb, 2 * kTrigShift),
                               roundShift(static_cast<__int128>(kTubeRadius) * tubeSin[j], kTrigShift)});
    }
  }
  // Step i runs anticlockwise round the z axis, step j from the outer
  // equator upwards: (a, b, c) then has its cross product pointing outwards.
  for (int32_t i = 0; i < kRingSteps; ++i) {
    for (int32_t j = 0; j < kTubeSteps; ++j) {
      const int32_t next = (i + 1) % kRingSteps, up = (j + 1) % kTubeSteps;
      const int32_t a = i * kTubeSteps + j, b = next * kTubeSteps + j;
      const int32_t c = next * kTubeSteps + up, d = i * kTubeSteps + up;
      mesh.triangles.push_back({a, b, c});
      mesh.triangles.push_back({a, c, d});
    }
  }
  return mesh;
}

}  // namespace marshook::gendata
