#include "samples.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "turn_trig.h"

namespace marshook::gendata {
namespace {

// Points in units of 1/10000, printed as decimals.
using Point = std::array<int64_t, 3>;

std::string decimal(int64_t v) {
  char text[32];
  const int64_t whole = (v < 0 ? -v : v) / 10000, part = (v < 0 ? -v : v) % 10000;
  std::snprintf(text, sizeof text, "%s%lld.%04lld", v < 0 ? "-" : "", static_cast<long long>(whole),
                static_cast<long long>(part));
  return text;
}

unsigned __int128 isqrt(unsigned __int128 n) {
  if (n == 0) return 0;
  unsigned __int128 x = n, y = (x + 1) / 2;
  while (y < x) {
    x = y;
    y = (x + n / x) / 2;
  }
  return x;
}

int64_t scaleTrig(__int128 v, int64_t units) { return roundShift(v * units, kTrigShift); }

// A tube round the trefoil (sin t + 2 sin 2t, cos t - 2 cos 2t, -sin 3t):
// `rings` around the knot, `sides` around the tube, as a grid of quads
// (a, b, c, d) wound outward.
constexpr int kKnotRings = 72;
constexpr int kKnotSides = 24;
constexpr int64_t kKnotScale = 40 * 10000;  // the knot spans about 250 units
constexpr int64_t kKnotTubeRadius = 55;  // hundredths of the curve's unit: the strands pass 1.21 apart

struct Grid {
  std::vector<Point> points;
  std::vector<std::array<int32_t, 4>> quads;
};

Grid makeKnot() {
  Grid grid;
  for (int i = 0; i < kKnotRings; ++i) {
    const uint32_t t = turnFraction(i, kKnotRings);
    const __int128 s1 = sinTurn(t), c1 = cosTurn(t);
    const __int128 s2 = sinTurn(2 * t), c2 = cosTurn(2 * t);
    const __int128 s3 = sinTurn(3 * t), c3 = cosTurn(3 * t);
    const __int128 centre[3] = {s1 + 2 * s2, c1 - 2 * c2, -s3};
    // The tangent, and a frame across it: one side level, the other up.
    const __int128 dx = c1 + 4 * c2, dy = -s1 + 4 * s2, dz = -3 * c3;
    const __int128 flat = static_cast<__int128>(isqrt(static_cast<unsigned __int128>(dx * dx + dy * dy)));
    const __int128 n[3] = {(dy << kTrigShift) / flat, (-dx << kTrigShift) / flat, 0};
    __int128 b[3] = {(-dz * n[1]) >> kTrigShift, (dz * n[0]) >> kTrigShift, (dx * n[1] - dy * n[0]) >> kTrigShift};
    const __int128 bl = static_cast<__int128>(isqrt(static_cast<unsigned __int128>(b[0] * b[0] + b[1] * b[1] + b[2] * b[2])));
    for (__int128& c : b) c = (c << kTrigShift) / bl;
    for (int j = 0; j < kKnotSides; ++j) {
      const uint32_t a = turnFraction(j, kKnotSides);
      const __int128 ca = cosTurn(a), sa = sinTurn(a);
      Point p;
      for (int k = 0; k < 3; ++k) {
        const __int128 offset = (ca * n[k] + sa * b[k]) >> kTrigShift;
        p[k] = scaleTrig(centre[k] + offset * kKnotTubeRadius / 100, kKnotScale);
      }
      grid.points.push_back(p);
    }
  }
  for (int i = 0; i < kKnotRings; ++i) {
    for (int j = 0; j < kKnotSides; ++j) {
      const int next = (i + 1) % kKnotRings, side = (j + 1) % kKnotSides;
      grid.quads.push_back({i * kKnotSides + j, i * kKnotSides + side, next * kKnotSides + side,
                            next * kKnotSides + j});
    }
  }
  return grid;
}

// A vase turned on a lathe about the z axis, in millimetres: the profile
// runs out along the foot, up the outside, over the lip and down the inside
// to the axis again, so the solid is closed with walls of some thickness.
constexpr int kVaseSteps = 48;
constexpr int32_t kVaseProfile[][2] = {
    {0, 0},    {30, 0},   {36, 4},   {42, 18},  {46, 36},  {45, 56},  {39, 76},  {30, 94},  {23, 110},
    {21, 124}, {25, 136}, {27, 140}, {24, 141}, {21, 136}, {17, 124}, {19, 110}, {26, 94},  {35, 76},
    {41, 56},  {42, 36},  {38, 18},  {32, 9},   {24, 7},   {0, 7}};

struct Solid {
  std::vector<Point> points;
  std::vector<std::array<int32_t, 3>> triangles;
};

Solid makeVase() {
  Solid solid;
  constexpr int kProfile = sizeof kVaseProfile / sizeof kVaseProfile[0];
  // Ring k's first vertex; a point on the axis is one vertex.
  int32_t first[kProfile];
  for (int k = 0; k < kProfile; ++k) {
    first[k] = static_cast<int32_t>(solid.points.size());
    const int64_t r = kVaseProfile[k][0], z = kVaseProfile[k][1] * 10000;
    const int steps = r == 0 ? 1 : kVaseSteps;
    for (int s = 0; s < steps; ++s) {
      const uint32_t a = turnFraction(s, kVaseSteps);
      solid.points.push_back({scaleTrig(cosTurn(a), r * 10000), scaleTrig(sinTurn(a), r * 10000), z});
    }
  }
  auto at = [&](int k, int s) { return kVaseProfile[k][0] == 0 ? first[k] : first[k] + s % kVaseSteps; };
  for (int k = 0; k + 1 < kProfile; ++k) {
    for (int s = 0; s < kVaseSteps; ++s) {
      const int32_t a = at(k, s), b = at(k, s + 1), c = at(k + 1, s + 1), d = at(k + 1, s);
      if (a != b) solid.triangles.push_back({a, b, c});
      if (c != d) solid.triangles.push_back({a, c, d});
    }
  }
  return solid;
}

// OBJ has no declared axis and is read +y up, as most programs write it:
// the knot's z goes to y (and its y to -z), so that it imports the same way
// up as the PLY, which keeps +z.
std::string knotObj(const Grid& grid) {
  std::string text = "# A trefoil knot, +y up, by marshook-gendata\no knot\n";
  for (const Point& p : grid.points) text += "v " + decimal(p[0]) + " " + decimal(p[2]) + " " + decimal(-p[1]) + "\n";
  for (const auto& q : grid.quads) {
    char line[64];
    std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", q[0] + 1, q[1] + 1, q[2] + 1, q[0] + 1, q[2] + 1,
                  q[3] + 1);
    text += line;
  }
  return text;
}

std::string knotPly(const Grid& grid) {
  std::string text = "ply\nformat ascii 1.0\ncomment A trefoil knot of quads, by marshook-gendata\n";
  text += "element vertex " + std::to_string(grid.points.size()) + "\n";
  text += "property float x\nproperty float y\nproperty float z\n";
  text += "element face " + std::to_string(grid.quads.size()) + "\n";
  text += "property list uchar int vertex_indices\nend_header\n";
  for (const Point& p : grid.points) text += decimal(p[0]) + " " + decimal(p[1]) + " " + decimal(p[2]) + "\n";
  for (const auto& q : grid.quads) {
    text += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
            std::to_string(q[3]) + "\n";
  }
  return text;
}

std::string vaseStl(const Solid& solid) {
  std::string text = "solid vase\n";
  for (const auto& t : solid.triangles) {
    // Readers work the facet normal out from the corners.
    text += "  facet normal 0 0 0\n    outer loop\n";
    for (int32_t v : t) {
      const Point& p = solid.points[v];
      text += "      vertex " + decimal(p[0]) + " " + decimal(p[1]) + " " + decimal(p[2]) + "\n";
    }
    text += "    endloop\n  endfacet\n";
  }
  return text + "endsolid vase\n";
}

void appendLittleEndian(std::string& bytes, uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes += static_cast<char>((v >> (8 * k)) & 0xff);
}

// Positions as 32-bit floats in 1/64 millimetre (whole numbers of them:
// exact in a float), indices as 32-bit integers, in one buffer inside the
// file. The node stands the vase's z up as glTF's y and turns the units into
// metres.
std::string vaseGltf(const Solid& solid) {
  std::string buffer;
  int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
  for (const Point& p : solid.points) {
    for (int k = 0; k < 3; ++k) {
      const int64_t mm = (p[k] * 64 + (p[k] >= 0 ? 5000 : -5000)) / 10000;
      lo[k] = std::min(lo[k], mm);
      hi[k] = std::max(hi[k], mm);
      const float f = static_cast<float>(mm);
      uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      appendLittleEndian(buffer, bits);
    }
  }
  const size_t positionBytes = buffer.size();
  for (const auto& t : solid.triangles) {
    for (int32_t v : t) appendLittleEndian(buffer, static_cast<uint32_t>(v));
  }
  const size_t indexBytes = buffer.size() - positionBytes;
  auto list = [](const int64_t* v) {
    return "[" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + "]";
  };
  std::string text = "{\n";
  text += "  \"asset\": {\"version\": \"2.0\", \"generator\": \"marshook-gendata\"},\n";
  text += "  \"scene\": 0,\n  \"scenes\": [{\"nodes\": [0]}],\n";
  text += "  \"nodes\": [{\"name\": \"vase\", \"mesh\": 0, \"rotation\": [-0.70710678, 0, 0, 0.70710678], "
          "\"scale\": [0.000015625, 0.000015625, 0.000015625]}],\n";
  text += "  \"meshes\": [{\"name\": \"vase\", \"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1, "
          "\"mode\": 4}]}],\n";
  text += "  \"accessors\": [\n";
  text += "    {\"bufferView\": 0, \"componentType\": 5126, \"count\": " + std::to_string(solid.points.size()) +
          ", \"type\": \"VEC3\", \"min\": " + list(lo) + ", \"max\": " + list(hi) + "},\n";
  text += "    {\"bufferView\": 1, \"componentType\": 5125, \"count\": " + std::to_string(solid.triangles.size() * 3) +
          ", \"type\": \"SCALAR\"}\n  ],\n";
  text += "  \"bufferViews\": [\n";
  text += "    {\"buffer\": 0, \"byteOffset\": 0, \"byteLength\": " + std::to_string(positionBytes) +
          ", \"target\": 34962},\n";
  text += "    {\"buffer\": 0, \"byteOffset\": " + std::to_string(positionBytes) +
          ", \"byteLength\": " + std::to_string(indexBytes) + ", \"target\": 34963}\n  ],\n";
  text += "  \"buffers\": [{\"byteLength\": " + std::to_string(buffer.size()) +
          ", \"uri\": \"data:application/octet-stream;base64," + base64(buffer) + "\"}]\n}\n";
  return text;
}

}  // namespace

std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

std::vector<DataFile> generateSampleFiles() {
  const Grid knot = makeKnot();
  const Solid vase = makeVase();
  return {{"knot.obj", knotObj(knot)},
          {"knot.ply", knotPly(knot)},
          {"vase.stl", vaseStl(vase)},
          {"vase.gltf", vaseGltf(vase)}};
}

}  // namespace marshook::gendata
