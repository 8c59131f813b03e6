#include "display/surface.h"

#include <cstring>

namespace marshook {

uint8_t* vgaMemory = nullptr;
uint8_t* backBuffer = nullptr;
uint8_t* clearBuffer = nullptr;
int16_t zBuffer[kFrameBytes];
int32_t pixelOffsets[kFrameBytes];
int32_t* pixelOffsetCenter = nullptr;

void buildPixelOffsets() {
  for (int i = 0; i < kScreenHeight; ++i) {
    for (int j = 0; j < kScreenWidth; ++j) {
      pixelOffsets[i * kScreenWidth + j] = (kScreenHeight - 1 - i) * kScreenWidth + j;
    }
  }
  pixelOffsetCenter = pixelOffsets + 100 * kScreenWidth + 160;
}

// Words go through memcpy: one unaligned store after optimisation, and no
// aliasing question between the byte buffers and the 16-bit depth entries.
void copyBlock(int32_t count, const void* source, void* destination) {
  auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  if (count > 3) {
    for (int32_t i = 0; i < count / 4; ++i, from += 4, to += 4) {
      uint32_t word;
      std::memcpy(&word, from, 4);
      std::memcpy(to, &word, 4);
    }
    count %= 4;
  }
  for (int32_t i = 0; i < count; ++i) *to++ = *from++;
}

void fillBytes(uint8_t value, int32_t count, void* destination) {
  auto* to = static_cast<uint8_t*>(destination);
  if (count > 3) {
    const uint32_t word = value * 0x01010101u;
    for (int32_t i = 0; i < count / 4; ++i, to += 4) std::memcpy(to, &word, 4);
    count %= 4;
  }
  for (int32_t i = 0; i < count; ++i) *to++ = value;
}

void fillWords(uint16_t value, int32_t count, void* destination) {
  auto* to = static_cast<uint8_t*>(destination);
  if (count > 1) {
    const uint32_t word = value * 0x00010001u;
    for (int32_t i = 0; i < count / 2; ++i, to += 4) std::memcpy(to, &word, 4);
    count %= 2;
  }
  for (int32_t i = 0; i < count; ++i, to += 2) std::memcpy(to, &value, 2);
}

}  // namespace marshook
