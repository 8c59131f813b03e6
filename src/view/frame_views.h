#pragma once

// The views over a finished frame that teach how it was drawn: the edges of
// the triangles drawn and of the faces culled, lines in the overlay mask;
// the overdraw, each pixel coloured by how many times a fill wrote it; and
// the palette of the moment as a strip with the entries the frame uses
// marked. All are drawn from what the pass left and from the replay of its
// triangles (frame_replay.h), never from inside the pass.

#include <cstdint>

#include "display/display.h"
#include "display/surface.h"
#include "geometry/camera.h"
#include "model/model.h"
#include "view/frame_replay.h"

namespace marshook::view {

// A line between two screen points (x right, y up as the screen corners
// hold them) into an overlay mask of kFrameBytes values, the points off the
// screen left out: corners far off the screen cost only the screen's width.
void drawScreenLine(uint8_t* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t value);

// The edges of the triangles as the frame shows them: every pixel whose
// right or lower neighbour another triangle wrote (or none), of the two the
// one a triangle wrote. So the lines are the borders of the facets the
// fills drew, hidden triangles and their edges left out.
void markFacetEdges(uint8_t* mask, const PixelOwner* owners, uint8_t value);

// The outline of corners 0, 1, 2 of the face, the triangle the passes fill.
void outlineFace(uint8_t* mask, const Face& face, uint8_t value);

// The outlines of every face of the given fate.
void outlineFaces(uint8_t* mask, const Camera& camera, const Model& model, bool flat, FaceFate fate,
                  uint8_t value);

// The overdraw view: pixels no fill wrote are black, the others one colour
// for each count from 1 to kOverdrawTop - 1 and one for kOverdrawTop and more.
constexpr int kOverdrawTop = 7;
// Entries 0 to kOverdrawTop, then the legend's ink and shade.
constexpr uint8_t kOverdrawInk = 255;
constexpr uint8_t kOverdrawShade = 254;
void overdrawPalette(uint8_t table[kPaletteBytes]);
// The counts into colour indices; returns the pixels written at least once.
int64_t overdrawPicture(const WriteCounts* writes, uint8_t* frame);
// The legend, the colours and what they count, into the frame's bottom
// right, its top at frame row `top`.
void overdrawLegend(uint8_t* frame, int top);

// The palette strip: 256 columns, one per entry, along the frame's bottom.
constexpr int kStripLeft = (kScreenWidth - 256) / 2;
constexpr int kStripTop = kScreenHeight - 12;
constexpr int kStripHeight = 8;
// The entries the frame's pixels use.
void usedEntries(const uint8_t* frame, bool used[256]);
// The strip into the frame.
void drawPaletteStrip(uint8_t* frame);
// In the mask: shade around the strip, so that it stands out from the
// picture, and a mark above each used entry.
void markPaletteEntries(uint8_t* mask, const bool used[256]);

}  // namespace marshook::view
