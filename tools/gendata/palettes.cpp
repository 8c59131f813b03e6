#include "palettes.h"

#include <algorithm>

namespace marshook::gendata {
namespace {

constexpr int32_t kUnit = 4096;  // fixed point of the colour arithmetic

struct Key {
  int32_t at;  // 0 to kUnit
  int32_t r, g, b;
};

struct Rgb {
  int32_t r, g, b;
};

// Straight lines between key colours.
template <size_t N>
Rgb between(const Key (&keys)[N], int32_t t) {
  t = std::clamp(t, 0, kUnit);
  size_t k = 1;
  while (k + 1 < N && keys[k].at < t) ++k;
  const Key& a = keys[k - 1];
  const Key& b = keys[k];
  const int32_t span = b.at - a.at;
  const int32_t f = t - a.at;
  auto mix = [&](int32_t u, int32_t v) { return u + ((v - u) * f + span / 2) / span; };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// t^n for t in kUnit fixed point.
int32_t power(int32_t t, int n) {
  int64_t p = kUnit;
  for (int i = 0; i < n; ++i) p = p * t / kUnit;
  return static_cast<int32_t>(p);
}

// The colour lifted towards white by `strength` (kUnit fixed point): a highlight.
Rgb highlight(Rgb c, int32_t strength) {
  auto lift = [&](int32_t v) { return v + ((255 - v) * strength + kUnit / 2) / kUnit; };
  return {lift(c.r), lift(c.g), lift(c.b)};
}

void put(std::string& table, int colour, Rgb c) {
  table[3 * colour] = static_cast<char>(std::clamp(c.r, 0, 255));
  table[3 * colour + 1] = static_cast<char>(std::clamp(c.g, 0, 255));
  table[3 * colour + 2] = static_cast<char>(std::clamp(c.b, 0, 255));
}

int64_t isqrt(int64_t v) {
  int64_t r = 0;
  for (int64_t bit = int64_t{1} << 62; bit != 0; bit >>= 2) {
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  return r;
}

// The blue ramp both smooth shadings share, by the cosine towards the eye.
constexpr Key kBlueRamp[] = {
    {0, 0, 0, 0},         {500, 2, 8, 44},      {1300, 8, 30, 110},
    {2300, 24, 72, 172},  {3300, 56, 122, 218}, {kUnit, 100, 166, 238},
};

}  // namespace

std::string grayPalette() {
  std::string table(768, '\0');
  for (int i = 1; i < 256; ++i) {
    // Shade^0.75, a little lighter in the middle than a straight ramp, so
    // that faces turned well away still read as grey rather than black.
    const int64_t x = std::min<int64_t>(i, 254) * (int64_t{1} << 20) / 254;
    const int64_t curve = isqrt(x * isqrt(x << 20));
    const int32_t v = static_cast<int32_t>((curve * 255 + (1 << 19)) >> 20);
    put(table, i, {v, v, v});
  }
  put(table, 255, {255, 255, 255});
  return table;
}

std::string gouraudBluePalette() {
  std::string table(768, '\0');
  for (int i = 1; i < 256; ++i) {
    const int32_t t = std::min(i, 254) * kUnit / 254;
    // The fill's intensities crowd at the top (the table lengths are
    // truncated, so near-facing corners all clamp to 254): keep the top of
    // the ramp gentle, with only a faint sheen, so that those corners do
    // not show as pale patches.
    put(table, i, highlight(between(kBlueRamp, t), power(t, 8) / 5));
  }
  return table;
}

std::string pixelBluePalette() {
  std::string table(768, '\0');
  for (int k = 1; k < 256; ++k) {
    if (k < 65) {
      // Turned away: the last of the dark rim, fading out to black.
      const int32_t t = k * kUnit / 65;
      put(table, k, {0, 4 * t / kUnit, 22 * t / kUnit});
      continue;
    }
    // 65 side-on to 195 facing the eye; beyond that it stays at full light.
    // The highlight spans the last twenty or so colours: the fill's colour
    // steps are coarse near facing, and a narrower one would break up.
    const int32_t t = std::min(k - 65, 130) * kUnit / 130;
    const int32_t diffuse = std::max(t, 450);
    put(table, k, highlight(between(kBlueRamp, diffuse), power(t, 12) * 3 / 5));
  }
  return table;
}

}  // namespace marshook::gendata
