// The flat and Gouraud row kernels in vectors, compiled once per instruction
// set and chosen at run time. (The normal fill's rows, about two pixel pairs
// each, came out no faster in vectors than one by one, so it keeps its
// scalar kernel.) A triangle's rows are set up several at a time, one row per
// lane: ends sorted with selects, the span's steps divided in double
// precision, where the quotient of two 32-bit integers truncates to exactly
// the 32-bit signed division's (see divideLanes). Each row's span is then
// drawn a block of pixels at a time with masks.
//
// Every block lies inside its own frame row: a block that would run past
// the row's end is moved back to end there, with the lanes already drawn
// masked off, so no load or store ever reaches a pixel of another row
// (which another thread may be drawing) or past the frame.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "raster/simd/row_kernels.cpp"
#include "raster/row_kernels.h"

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "display/surface.h"
#include "math/fixed.h"
#include "math/simd/divide_lanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace marshook {
namespace HWY_NAMESPACE {

#if HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SCALAR || !HWY_HAVE_FLOAT64

// Without real vectors (or without doubles in them, which the steps are
// divided in) the scalar kernels are the better ones.
void FlatTriangleRows(int32_t first, int32_t last, int32_t split, const FlatRowEdge& lowEarly,
                      const FlatRowEdge& lowLate, const FlatRowEdge& highEarly,
                      const FlatRowEdge& highLate, uint8_t colourIndex) {
  flatTriangleRowsScalar(first, last, split, lowEarly, lowLate, highEarly, highLate, colourIndex);
}
void GouraudTriangleRows(int32_t first, int32_t last, int32_t split, const GouraudRowEdge& lowEarly,
                         const GouraudRowEdge& lowLate, const GouraudRowEdge& highEarly,
                         const GouraudRowEdge& highLate) {
  gouraudTriangleRowsScalar(first, last, split, lowEarly, lowLate, highEarly, highLate);
}

#else

namespace hn = hwy::HWY_NAMESPACE;

// One row per lane: eight rows (four with 128-bit vectors).
using RowTag = hn::CappedTag<int32_t, 8>;
// One pixel per lane of a block: sixteen (eight with 128-bit vectors),
// their depths as the 16-bit entries of the depth buffer.
using PixelTag = hn::CappedTag<int16_t, 16>;
// Half a block in 32-bit lanes: the accumulators of its first or last pixels.
using WideTag = hn::RepartitionToWide<PixelTag>;
using ColourTag = hn::Rebind<uint8_t, PixelTag>;

constexpr int32_t kRowsPerBatch = static_cast<int32_t>(hn::MaxLanes(RowTag()));
constexpr int32_t kBlockPixels = static_cast<int32_t>(hn::MaxLanes(PixelTag()));
constexpr int32_t kBlockHalf = kBlockPixels / 2;

// Where a row's pixel x is: its depth entry and its frame byte.
struct FrameRow {
  int16_t* depth;
  uint8_t* colour;

  explicit FrameRow(int32_t y) {
    const int32_t rowStart = pixelOffsetCenter[y * kScreenWidth + kScreenLeft] - kScreenLeft;
    depth = zBuffer + rowStart;
    colour = backBuffer + rowStart;
  }
};

// The 16-bit depths of a block's pixels from their 32-bit accumulators
// (the high half of each, which is the arithmetic shift right by 16).
hn::Vec<PixelTag> blockDepths(hn::Vec<WideTag> low, hn::Vec<WideTag> high) {
  const PixelTag dp;
  const hn::Half<PixelTag> dh;
  return hn::Combine(dp, hn::DemoteTo(dh, hn::ShiftRight<kFixedShift>(high)),
                     hn::DemoteTo(dh, hn::ShiftRight<kFixedShift>(low)));
}

// One block of pixels from column bx: where `draw` is set and the depth is
// strictly nearer than the entry's, the depth and the colour (each colour
// lane's low 8 bits) are written. Pixels outside the mask are read and
// written back unchanged, all within the row.
void storeBlock(const FrameRow& row, int32_t bx, hn::Mask<PixelTag> draw, hn::Vec<PixelTag> depths,
                hn::Vec<PixelTag> colours) {
  const PixelTag dp;
  const ColourTag dc;
  int16_t* const depth = row.depth + bx;
  uint8_t* const colour = row.colour + bx;
  const auto old = hn::LoadU(dp, depth);
  const auto nearer = hn::And(draw, hn::Gt(depths, old));
  hn::StoreU(hn::IfThenElse(nearer, depths, old), dp, depth);
  const auto oldColours = hn::PromoteTo(dp, hn::LoadU(dc, colour));
  const auto lowBytes = hn::And(colours, hn::Set(dp, 0xFF));
  hn::StoreU(hn::DemoteTo(dc, hn::IfThenElse(nearer, lowBytes, oldColours)), dc, colour);
}

// Lanes of a block from column bx whose column lies in [from, to).
hn::Mask<PixelTag> columnsIn(int32_t bx, int32_t from, int32_t to) {
  const PixelTag dp;
  const auto lane = hn::Iota(dp, 0);
  return hn::And(hn::Gt(lane, hn::Set(dp, static_cast<int16_t>(from - bx - 1))),
                 hn::Lt(lane, hn::Set(dp, static_cast<int16_t>(to - bx))));
}

// The start of a block that draws columns from x on: x itself, or where a
// block ending at the row's end starts.
constexpr int32_t blockStart(int32_t x) {
  return x <= kScreenRight + 1 - kBlockPixels ? x : kScreenRight + 1 - kBlockPixels;
}

// A span of columns begin to end - 1 (on the screen, begin < end) whose
// pixel begin has the accumulators depth and shade, stepped per pixel.
HWY_INLINE void drawSmoothSpan(const FrameRow& row, int32_t begin, int32_t end, int32_t depth,
                               int32_t stepDepth, int32_t shade, int32_t stepShade) {
  const WideTag dw;
  const auto lane = hn::Iota(dw, 0);
  const auto depthSteps = hn::Mul(lane, hn::Set(dw, stepDepth));
  const auto shadeSteps = hn::Mul(lane, hn::Set(dw, stepShade));
  const int32_t halfDepth = kBlockHalf * stepDepth;
  const int32_t halfShade = kBlockHalf * stepShade;
  for (int32_t x = begin; x < end; x += kBlockPixels) {
    const int32_t bx = blockStart(x);
    // The accumulators at the block's first pixel, which may lie before x.
    const int32_t z = depth + (bx - begin) * stepDepth;
    const int32_t s = shade + (bx - begin) * stepShade;
    const auto zLow = hn::Add(hn::Set(dw, z), depthSteps);
    const auto sLow = hn::Add(hn::Set(dw, s), shadeSteps);
    const auto zHigh = hn::Add(zLow, hn::Set(dw, halfDepth));
    const auto sHigh = hn::Add(sLow, hn::Set(dw, halfShade));
    storeBlock(row, bx, columnsIn(bx, x, end), blockDepths(zLow, zHigh), blockDepths(sLow, sHigh));
  }
}

// An edge's value at each lane's row (batch + lane), from the low pair's
// edge below split and the high pair's from split on, shifted to an
// integer: one multiplication is the row-by-row additions under 32-bit wrap.
template <class Edge>
HWY_INLINE hn::Vec<RowTag> edgeValues(int32_t batch, hn::Mask<RowTag> high, const Edge& low,
                                      const Edge& upper, int32_t Edge::*value,
                                      int32_t Edge::*step) {
  const RowTag d;
  const auto lane = hn::Iota(d, 0);
  const auto lowValue =
      hn::Add(hn::Set(d, low.*value),
              hn::Mul(hn::Add(lane, hn::Set(d, batch - low.row)), hn::Set(d, low.*step)));
  const auto highValue =
      hn::Add(hn::Set(d, upper.*value),
              hn::Mul(hn::Add(lane, hn::Set(d, batch - upper.row)), hn::Set(d, upper.*step)));
  return hn::ShiftRight<kFixedShift>(hn::IfThenElse(high, highValue, lowValue));
}

void FlatTriangleRows(int32_t first, int32_t last, int32_t split, const FlatRowEdge& lowEarly,
                      const FlatRowEdge& lowLate, const FlatRowEdge& highEarly,
                      const FlatRowEdge& highLate, uint8_t colourIndex) {
  const RowTag d;
  const PixelTag dp;
  const WideTag dw;
  const auto lane = hn::Iota(d, 0);
  const auto colours = hn::Set(dp, colourIndex);
  const auto pixelSteps = hn::Iota(dw, 0);
  alignas(64) int32_t begins[kRowsPerBatch], ends[kRowsPerBatch], depths[kRowsPerBatch],
      steps[kRowsPerBatch];
  for (int32_t batch = first; batch <= last; batch += kRowsPerBatch) {
    // Each lane's row, the stretch it lies in, and its two edges there.
    const auto high = hn::Gt(hn::Add(lane, hn::Set(d, batch)), hn::Set(d, split - 1));
    const auto earlyX =
        edgeValues(batch, high, lowEarly, highEarly, &FlatRowEdge::x, &FlatRowEdge::stepX);
    const auto lateX =
        edgeValues(batch, high, lowLate, highLate, &FlatRowEdge::x, &FlatRowEdge::stepX);
    const auto earlyZ =
        edgeValues(batch, high, lowEarly, highEarly, &FlatRowEdge::depth, &FlatRowEdge::stepDepth);
    const auto lateZ =
        edgeValues(batch, high, lowLate, highLate, &FlatRowEdge::depth, &FlatRowEdge::stepDepth);
    const auto swapped = hn::Gt(earlyX, lateX);
    const auto xL = hn::Min(earlyX, lateX);
    const auto xR = hn::Max(earlyX, lateX);
    const auto zL = hn::IfThenElse(swapped, lateZ, earlyZ);
    const auto zR = hn::IfThenElse(swapped, earlyZ, lateZ);
    // Clipped on the left; clamped one short of the last column on the right.
    const auto begin = hn::Max(xL, hn::Set(d, kScreenLeft));
    const auto end =
        hn::IfThenElse(hn::Gt(xR, hn::Set(d, kScreenRight)), hn::Set(d, kScreenRight - 1), xR);
    const auto step = divideLanes(d, hn::ShiftLeft<kFixedShift>(hn::Sub(zR, zL)),
                                 hn::Add(hn::Sub(xR, xL), hn::Set(d, 1)));
    // The first pixel gets exactly zL, a clipped span as many steps in as
    // it lost columns.
    const auto depth = hn::Add(hn::ShiftLeft<kFixedShift>(zL), hn::Mul(hn::Sub(begin, xL), step));
    hn::Store(begin, d, begins);
    hn::Store(end, d, ends);
    hn::Store(depth, d, depths);
    hn::Store(step, d, steps);

    const int32_t count = last - batch + 1 < kRowsPerBatch ? last - batch + 1 : kRowsPerBatch;
    for (int32_t i = 0; i < count; ++i) {
      if (begins[i] >= ends[i]) continue;
      const FrameRow row(batch + i);
      const auto depthSteps = hn::Mul(pixelSteps, hn::Set(dw, steps[i]));
      const int32_t halfStep = kBlockHalf * steps[i];
      for (int32_t x = begins[i]; x < ends[i]; x += kBlockPixels) {
        const int32_t bx = blockStart(x);
        const auto zLow = hn::Add(hn::Set(dw, depths[i] + (bx - begins[i]) * steps[i]), depthSteps);
        const auto zHigh = hn::Add(zLow, hn::Set(dw, halfStep));
        storeBlock(row, bx, columnsIn(bx, x, ends[i]), blockDepths(zLow, zHigh), colours);
      }
    }
  }
}

void GouraudTriangleRows(int32_t first, int32_t last, int32_t split, const GouraudRowEdge& lowEarly,
                         const GouraudRowEdge& lowLate, const GouraudRowEdge& highEarly,
                         const GouraudRowEdge& highLate) {
  const RowTag d;
  const auto lane = hn::Iota(d, 0);
  alignas(64) int32_t begins[kRowsPerBatch], ends[kRowsPerBatch], depths[kRowsPerBatch],
      depthSteps[kRowsPerBatch], shades[kRowsPerBatch], shadeSteps[kRowsPerBatch];
  for (int32_t batch = first; batch <= last; batch += kRowsPerBatch) {
    // Each lane's row, and both edges advanced to it (one multiplication is
    // the row-by-row additions under 32-bit wrap).
    // Each lane's row, the stretch it lies in, and its two edges there.
    using E = GouraudRowEdge;
    const auto high = hn::Gt(hn::Add(lane, hn::Set(d, batch)), hn::Set(d, split - 1));
    const auto earlyX = edgeValues(batch, high, lowEarly, highEarly, &E::x, &E::stepX);
    const auto lateX = edgeValues(batch, high, lowLate, highLate, &E::x, &E::stepX);
    const auto earlyZ = edgeValues(batch, high, lowEarly, highEarly, &E::depth, &E::stepDepth);
    const auto lateZ = edgeValues(batch, high, lowLate, highLate, &E::depth, &E::stepDepth);
    const auto earlyS = edgeValues(batch, high, lowEarly, highEarly, &E::shade, &E::stepShade);
    const auto lateS = edgeValues(batch, high, lowLate, highLate, &E::shade, &E::stepShade);
    const auto swapped = hn::Gt(earlyX, lateX);
    const auto xL = hn::Min(earlyX, lateX);
    const auto xR = hn::Max(earlyX, lateX);
    const auto zL = hn::IfThenElse(swapped, lateZ, earlyZ);
    const auto zR = hn::IfThenElse(swapped, earlyZ, lateZ);
    const auto sL = hn::IfThenElse(swapped, lateS, earlyS);
    const auto sR = hn::IfThenElse(swapped, earlyS, lateS);
    // Off-screen pixels have no frame offset and are not drawn.
    const auto begin = hn::Max(xL, hn::Set(d, kScreenLeft));
    const auto end = hn::Min(xR, hn::Set(d, kScreenRight + 1));
    const auto w = hn::Add(hn::Sub(xR, xL), hn::Set(d, 1));
    const auto stepZ = divideLanes(d, hn::ShiftLeft<kFixedShift>(hn::Sub(zR, zL)), w);
    const auto stepS = divideLanes(d, hn::ShiftLeft<kFixedShift>(hn::Sub(sR, sL)), w);
    // Both accumulators start one step in, and skip the columns left of the
    // screen with one multiplication.
    const auto skipped = hn::Add(hn::Sub(begin, xL), hn::Set(d, 1));
    hn::Store(begin, d, begins);
    hn::Store(end, d, ends);
    hn::Store(hn::Add(hn::ShiftLeft<kFixedShift>(zL), hn::Mul(skipped, stepZ)), d, depths);
    hn::Store(stepZ, d, depthSteps);
    hn::Store(hn::Add(hn::ShiftLeft<kFixedShift>(sL), hn::Mul(skipped, stepS)), d, shades);
    hn::Store(stepS, d, shadeSteps);

    const int32_t count = last - batch + 1 < kRowsPerBatch ? last - batch + 1 : kRowsPerBatch;
    for (int32_t i = 0; i < count; ++i) {
      if (begins[i] >= ends[i]) continue;
      drawSmoothSpan(FrameRow(batch + i), begins[i], ends[i], depths[i], depthSteps[i], shades[i],
                     shadeSteps[i]);
    }
  }
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace marshook
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace marshook {

HWY_EXPORT(FlatTriangleRows);
HWY_EXPORT(GouraudTriangleRows);

void flatTriangleRows(int32_t first, int32_t last, int32_t split, const FlatRowEdge& lowEarly,
                      const FlatRowEdge& lowLate, const FlatRowEdge& highEarly,
                      const FlatRowEdge& highLate, uint8_t colourIndex) {
  HWY_DYNAMIC_DISPATCH(FlatTriangleRows)
  (first, last, split, lowEarly, lowLate, highEarly, highLate, colourIndex);
}

void gouraudTriangleRows(int32_t first, int32_t last, int32_t split, const GouraudRowEdge& lowEarly,
                         const GouraudRowEdge& lowLate, const GouraudRowEdge& highEarly,
                         const GouraudRowEdge& highLate) {
  HWY_DYNAMIC_DISPATCH(GouraudTriangleRows)
  (first, last, split, lowEarly, lowLate, highEarly, highLate);
}

}  // namespace marshook
#endif
