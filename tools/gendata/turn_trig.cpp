#include "turn_trig.h"

namespace marshook::gendata {
namespace {

// pi / 4 scaled by 2^30, rounded.
constexpr int64_t kQuarterPi = 843314857;

int64_t mulTrig(int64_t a, int64_t b) { return (a * b) >> kTrigShift; }

// Taylor series for 0 <= x <= pi / 4 (x scaled by 2^30); eight terms leave
// an error far below the last bit.
void sinCosOctant(int64_t x, int64_t& s, int64_t& c) {
  const int64_t x2 = mulTrig(x, x);
  int64_t term = x;
  s = x;
  for (int k = 2; k <= 16; k += 2) {
    term = -mulTrig(term, x2) / (k * (k + 1));
    s += term;
  }
  term = kTrigOne;
  c = kTrigOne;
  for (int k = 1; k <= 15; k += 2) {
    term = -mulTrig(term, x2) / (k * (k + 1));
    c += term;
  }
}

}  // namespace

int64_t sinTurn(uint32_t angle) {
  // Eight octants: fold each onto the first, then put sign and swap back.
  const uint32_t octant = angle >> 29;
  uint32_t within = angle & ((1u << 29) - 1);
  if (octant & 1) within = (1u << 29) - within;
  const int64_t x = (static_cast<int64_t>(within) * kQuarterPi) >> 29;
  int64_t s, c;
  sinCosOctant(x, s, c);
  // Octants 1, 2, 5, 6 lie nearer the vertical: there sine is the folded cosine.
  const bool swap = octant == 1 || octant == 2 || octant == 5 || octant == 6;
  const int64_t value = swap ? c : s;
  return octant >= 4 ? -value : value;
}

int64_t cosTurn(uint32_t angle) { return sinTurn(angle + (1u << 30)); }

}  // namespace marshook::gendata
