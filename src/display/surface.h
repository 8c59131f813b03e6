#pragma once

#include <cstdint>

#include "platform/frame.h"

namespace marshook {

// Signed screen coordinates: x from -160 to 159 to the right, y from -100 to
// 99 upwards; (0, 0) is column 160 of pixel row 99 from the top.
constexpr int kScreenLeft = -160;
constexpr int kScreenRight = 159;
constexpr int kScreenBottom = -100;
constexpr int kScreenTop = 99;

// The depth reset value: anything drawn in front of the eye beats it.
constexpr int16_t kDepthReset = -32000;

// The surface; meaningful while the Display exists (Display constructor).
extern uint8_t* vgaMemory;    // the frame on the screen
extern uint8_t* backBuffer;   // the off-screen frame every fill writes
extern uint8_t* clearBuffer;  // all zeros, copied over backBuffer each frame

// One depth per pixel, entry k belonging to byte k of the frame; larger is nearer.
extern int16_t zBuffer[kFrameBytes];

// Frame offset of every screen point, 200 table rows of 320 with the rows
// flipped: entry (row i, column j) holds (199 - i) * 320 + j.
extern int32_t pixelOffsets[kFrameBytes];
// Table row 100, column 160: pixelOffsetCenter[y * 320 + x] is the offset of (x, y).
extern int32_t* pixelOffsetCenter;

void buildPixelOffsets();

// The block primitives: 32 bits at a time, then the odd bytes or the odd
// 16-bit entry. No alignment is required of any address.
void copyBlock(int32_t count, const void* source, void* destination);
void fillBytes(uint8_t value, int32_t count, void* destination);
void fillWords(uint16_t value, int32_t count, void* destination);

}  // namespace marshook
