#include "letters.h"

#include <algorithm>
#include <cstdint>

#include "turn_trig.h"

namespace marshook::gendata {
namespace {

// The letters are drawn on a grid 140 units tall and scaled from there.
constexpr int32_t kDesignHeight = 140;
constexpr int32_t kLetterHeight = 150;
constexpr int32_t kLetterDepth = 40;
// Arcs turn in steps of 15 degrees.
constexpr int32_t kArcStepsPerTurn = 24;

// Places design points at the letter's size and merges points that land on
// the same spot, so that pieces meet edge to edge.
class Drawing {
 public:
  int32_t point(int32_t x, int32_t z) { return merged(scaled(x), scaled(z)); }

  // The point at `step` arc steps on the ellipse with centre (cx, cz) and
  // radii (ax, az), in design units.
  int32_t arcPoint(int32_t cx, int32_t cz, int32_t ax, int32_t az, int32_t step) {
    const uint32_t angle = turnFraction(step, kArcStepsPerTurn);
    const __int128 x = static_cast<__int128>(cx) * kTrigOne + static_cast<__int128>(ax) * cosTurn(angle);
    const __int128 z = static_cast<__int128>(cz) * kTrigOne + static_cast<__int128>(az) * sinTurn(angle);
    return merged(roundShift(x * kLetterHeight / kDesignHeight, kTrigShift),
                  roundShift(z * kLetterHeight / kDesignHeight, kTrigShift));
  }

  void polygon(std::vector<int32_t> points) { outline_.polygons.push_back(std::move(points)); }

  // A band between two concentric ellipses from arc step `from` to `to`
  // (either direction), one four-cornered piece per step.
  void band(int32_t cx, int32_t cz, int32_t axOut, int32_t azOut, int32_t axIn, int32_t azIn,
            int32_t from, int32_t to) {
    const int32_t dir = to > from ? 1 : -1;
    for (int32_t s = from; s != to; s += dir) {
      polygon({arcPoint(cx, cz, axOut, azOut, s), arcPoint(cx, cz, axOut, azOut, s + dir),
               arcPoint(cx, cz, axIn, azIn, s + dir), arcPoint(cx, cz, axIn, azIn, s)});
    }
  }

  // The solid, centred on the origin.
  Mesh solid() {
    int32_t minX = outline_.points[0].x, maxX = minX;
    int32_t minZ = outline_.points[0].z, maxZ = minZ;
    for (const auto& p : outline_.points) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minZ = std::min(minZ, p.z);
      maxZ = std::max(maxZ, p.z);
    }
    Outline centred = outline_;
    for (auto& p : centred.points) {
      p.x -= (minX + maxX) / 2;
      p.z -= (minZ + maxZ) / 2;
    }
    return extrude(centred, kLetterDepth);
  }

 private:
  static int32_t scaled(int32_t v) {
    // Design points are never negative: rounding half up is plain division.
    return (2 * v * kLetterHeight + kDesignHeight) / (2 * kDesignHeight);
  }

  int32_t merged(int32_t x, int32_t z) {
    for (size_t i = 0; i < outline_.points.size(); ++i) {
      if (outline_.points[i].x == x && outline_.points[i].z == z) return static_cast<int32_t>(i);
    }
    return outline_.add(x, z);
  }

  Outline outline_;
};

Mesh letterM() {
  Drawing d;
  const int32_t notch = d.point(65, 62);
  d.polygon({d.point(0, 0), d.point(28, 0), d.point(28, 90), d.point(0, 90)});
  d.polygon({d.point(0, 90), d.point(28, 90), d.point(36, 140), d.point(0, 140)});
  d.polygon({d.point(28, 90), d.point(58, 18), notch, d.point(36, 140)});
  d.polygon({d.point(58, 18), d.point(72, 18), notch});
  d.polygon({d.point(72, 18), d.point(102, 90), d.point(94, 140), notch});
  d.polygon({d.point(102, 0), d.point(130, 0), d.point(130, 90), d.point(102, 90)});
  d.polygon({d.point(102, 90), d.point(130, 90), d.point(130, 140), d.point(94, 140)});
  return d.solid();
}

Mesh letterA() {
  Drawing d;
  // Outer edges run from the feet to the flat top, inner edges parallel.
  const int32_t apex = d.point(65, 98);
  d.polygon({d.point(0, 0), d.point(30, 0), d.point(40, 28), d.point(10, 28)});
  d.polygon({d.point(10, 28), d.point(40, 28), d.point(49, 52), d.point(19, 52)});
  d.polygon({d.point(19, 52), d.point(49, 52), apex, d.point(50, 140)});
  d.polygon({d.point(50, 140), apex, d.point(80, 140)});
  d.polygon({apex, d.point(81, 52), d.point(111, 52), d.point(80, 140)});
  d.polygon({d.point(90, 28), d.point(120, 28), d.point(111, 52), d.point(81, 52)});
  d.polygon({d.point(100, 0), d.point(130, 0), d.point(120, 28), d.point(90, 28)});
  d.polygon({d.point(40, 28), d.point(90, 28), d.point(81, 52), d.point(49, 52)});
  return d.solid();
}

Mesh letterR() {
  Drawing d;
  d.polygon({d.point(0, 0), d.point(30, 0), d.point(30, 56), d.point(0, 56)});
  d.polygon({d.point(0, 56), d.point(30, 56), d.point(30, 84), d.point(0, 84)});
  d.polygon({d.point(0, 84), d.point(30, 84), d.point(30, 112), d.point(0, 112)});
  d.polygon({d.point(0, 112), d.point(30, 112), d.point(30, 140), d.point(0, 140)});
  d.polygon({d.point(30, 112), d.point(55, 112), d.point(55, 140), d.point(30, 140)});
  d.polygon({d.point(30, 56), d.point(45, 56), d.point(45, 84), d.point(30, 84)});
  d.polygon({d.point(45, 56), d.point(55, 56), d.point(55, 84), d.point(45, 84)});
  // The bowl: the right half of an elliptic band from the bottom bar round
  // to the top bar.
  d.band(55, 98, 55, 42, 25, 14, -6, 6);
  // The leg hangs from the bottom bar and the first step of the bowl.
  d.polygon({d.point(80, 0), d.point(112, 0), d.arcPoint(55, 98, 55, 42, -5), d.point(55, 56),
             d.point(45, 56)});
  return d.solid();
}

Mesh letterS() {
  Drawing d;
  // Two elliptic bands that meet in the middle stroke: the upper one turns
  // anticlockwise from its terminal over the top, the lower one clockwise
  // down to its own; they share the middle stroke's end points.
  d.band(55, 98, 55, 42, 25, 14, 2, 18);
  d.band(55, 42, 55, 42, 25, 14, 6, -10);
  return d.solid();
}

Mesh letterH() {
  Drawing d;
  for (int32_t x : {0, 80}) {
    d.polygon({d.point(x, 0), d.point(x + 30, 0), d.point(x + 30, 56), d.point(x, 56)});
    d.polygon({d.point(x, 56), d.point(x + 30, 56), d.point(x + 30, 84), d.point(x, 84)});
    d.polygon({d.point(x, 84), d.point(x + 30, 84), d.point(x + 30, 140), d.point(x, 140)});
  }
  d.polygon({d.point(30, 56), d.point(80, 56), d.point(80, 84), d.point(30, 84)});
  return d.solid();
}

Mesh letterO() {
  Drawing d;
  d.band(60, 70, 60, 70, 30, 42, 0, kArcStepsPerTurn);
  return d.solid();
}

Mesh letterK() {
  Drawing d;
  d.polygon({d.point(0, 0), d.point(30, 0), d.point(30, 48), d.point(0, 48)});
  d.polygon({d.point(0, 48), d.point(30, 48), d.point(30, 88), d.point(0, 88)});
  d.polygon({d.point(0, 88), d.point(30, 88), d.point(30, 140), d.point(0, 140)});
  // The arm rises from the stem; the leg leaves its lower edge between
  // the two points marked here.
  const int32_t legTop = d.point(46, 65);
  const int32_t legBottom = d.point(68, 88);
  d.polygon({d.point(30, 48), legTop, d.point(40, 98), d.point(30, 88)});
  d.polygon({legTop, legBottom, d.point(62, 121), d.point(40, 98)});
  d.polygon({legBottom, d.point(118, 140), d.point(80, 140), d.point(62, 121)});
  d.polygon({legTop, d.point(82, 0), d.point(120, 0), legBottom});
  return d.solid();
}

}  // namespace

std::vector<Letter> makeLetters() {
  return {{"m.3d1", "letter_m", letterM()}, {"a.3d1", "letter_a", letterA()},
          {"r.3d1", "letter_r", letterR()}, {"s.3d1", "letter_s", letterS()},
          {"h.3d1", "letter_h", letterH()}, {"o.3d1", "letter_o", letterO()},
          {"k.3d1", "letter_k", letterK()}};
}

}  // namespace marshook::gendata
