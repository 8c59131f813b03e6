#include "platform/sharp_scaler.h"

#include <algorithm>
#include <cstring>

namespace marshook::platform {
namespace {

// The three channels spread over 64 bits with a byte of room above each, so
// that one multiplication weighs all three.
uint64_t spread(uint32_t pixel) { return (pixel & 0xFF00FFu) | uint64_t{pixel & 0x00FF00u} << 24; }

uint32_t blend(uint32_t first, uint32_t second, uint32_t weight) {
  const uint64_t mixed = (spread(first) * (256 - weight) + spread(second) * weight) >> 8;
  return 0xFF000000u | (static_cast<uint32_t>(mixed) & 0xFF00FFu) | (static_cast<uint32_t>(mixed >> 24) & 0x00FF00u);
}

// One weight for a whole row: blended byte by byte, sixteen at a time (the
// alpha bytes are 255 on both sides and stay 255). At 960 x 720 a third of
// the rows lie between two source rows.
void blendRow(const uint32_t* first, const uint32_t* second, uint32_t weight, uint32_t* out, size_t width) {
  typedef uint8_t Bytes __attribute__((vector_size(16)));
  typedef uint16_t Words __attribute__((vector_size(32)));
  const auto keep = static_cast<uint16_t>(256 - weight);
  const auto take = static_cast<uint16_t>(weight);
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    Bytes a, b;
    std::memcpy(&a, first + x, sizeof a);
    std::memcpy(&b, second + x, sizeof b);
    const Words mixed = (__builtin_convertvector(a, Words) * keep + __builtin_convertvector(b, Words) * take) >> 8;
    const Bytes result = __builtin_convertvector(mixed, Bytes);
    std::memcpy(out + x, &result, sizeof result);
  }
  for (; x < width; ++x) out[x] = blend(first[x], second[x], weight);
}

// Output pixel i of n samples the intermediate image of size * scale
// pixels at its centre, as linear filtering does, with 8 bits of fraction;
// intermediate pixel t shows source pixel t / scale.
std::vector<SharpScaler::Tap> tapsFor(int n, int size, int scale) {
  std::vector<SharpScaler::Tap> taps(static_cast<size_t>(n));
  const int64_t m = int64_t{size} * scale;
  for (int i = 0; i < n; ++i) {
    const int64_t numerator = ((2 * int64_t{i} + 1) * m - n) * 256;
    const int64_t denominator = 2 * int64_t{n};
    int64_t position = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) --position;  // floor
    const int64_t t = position >> 8;
    const int64_t a = std::clamp<int64_t>(t, 0, m - 1);
    const int64_t b = std::clamp<int64_t>(t + 1, 0, m - 1);
    auto& tap = taps[static_cast<size_t>(i)];
    tap.first = static_cast<int>(a / scale);
    tap.second = static_cast<int>(b / scale);
    tap.weight = tap.first == tap.second ? 0 : static_cast<uint32_t>(position & 255);
  }
  return taps;
}

}  // namespace

SharpLayout sharpLayoutFor(int drawableWidth, int drawableHeight) {
  SharpLayout layout{};
  // The largest 4:3 rectangle inside the drawable: a VGA monitor showed the
  // 320 x 200 mode on a 4:3 tube, each pixel 1.2 times as tall as wide.
  if (int64_t{drawableWidth} * 3 >= int64_t{drawableHeight} * 4) {
    layout.height = drawableHeight;
    layout.width = static_cast<int>(int64_t{drawableHeight} * 4 / 3);
  } else {
    layout.width = drawableWidth;
    layout.height = static_cast<int>(int64_t{drawableWidth} * 3 / 4);
  }
  layout.x = (drawableWidth - layout.width) / 2;
  layout.y = (drawableHeight - layout.height) / 2;
  layout.scaleX = layout.width / kScreenWidth > 1 ? layout.width / kScreenWidth : 1;
  layout.scaleY = layout.height / kScreenHeight > 1 ? layout.height / kScreenHeight : 1;
  return layout;
}

void SharpScaler::setLayout(const SharpLayout& layout) {
  columnFirst_.clear();
  blendedColumns_.clear();
  const std::vector<Tap> columns = tapsFor(layout.width, kScreenWidth, layout.scaleX);
  for (size_t x = 0; x < columns.size(); ++x) {
    columnFirst_.push_back(columns[x].first);
    if (columns[x].weight != 0) blendedColumns_.push_back({static_cast<int>(x), columns[x].second, columns[x].weight});
  }
  rows_ = tapsFor(layout.height, kScreenHeight, layout.scaleY);
  for (auto& row : rowCache_) row.assign(static_cast<size_t>(layout.width), 0);
  cachedRow_[0] = cachedRow_[1] = -1;
  redrawAll_ = true;
}

const uint32_t* SharpScaler::stretchedRow(const uint32_t* frame, int row) {
  // The two rows an output row needs are neighbours: one even, one odd.
  std::vector<uint32_t>& cache = rowCache_[row & 1];
  if (cachedRow_[row & 1] != row) {
    const uint32_t* source = frame + row * kScreenWidth;
    for (size_t x = 0; x < columnFirst_.size(); ++x) cache[x] = source[columnFirst_[x]];
    for (const Tap& column : blendedColumns_) {
      uint32_t& blended = cache[static_cast<size_t>(column.first)];
      blended = blend(blended, source[column.second], column.weight);
    }
    cachedRow_[row & 1] = row;
  }
  return cache.data();
}

void SharpScaler::scale(const uint32_t* frame, const bool (&changedRows)[kScreenHeight], uint8_t* out,
                        int pitch) {
  cachedRow_[0] = cachedRow_[1] = -1;
  const bool all = redrawAll_;
  redrawAll_ = false;
  const size_t width = columnFirst_.size();
  for (size_t y = 0; y < rows_.size(); ++y, out += pitch) {
    auto* line = reinterpret_cast<uint32_t*>(out);
    const Tap& tap = rows_[y];
    if (!all && !changedRows[tap.first] && !(tap.weight != 0 && changedRows[tap.second])) continue;
    const uint32_t* upper = stretchedRow(frame, tap.first);
    if (tap.weight == 0) {
      std::memcpy(line, upper, width * sizeof *line);
      continue;
    }
    const uint32_t* lower = stretchedRow(frame, tap.second);
    blendRow(upper, lower, tap.weight, line, width);
  }
}

}  // namespace marshook::platform
