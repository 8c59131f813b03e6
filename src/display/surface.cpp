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

// The areas never overlap, so the words can go in one memcpy: the library's
// widest moves, the same bytes as a loop of 32-bit words.
void copyBlock(int32_t count, const void* source, void* destination) {
  auto* from = static_cast<const uint8_t*>(source);
  auto* to = static_cast<uint8_t*>(destination);
  if (count > 3) {
    const size_t wordBytes = static_cast<size_t>(count / 4) * 4;
    std::memcpy(to, from, wordBytes);
    from += wordBytes;
    to += wordBytes;
    count %= 4;
  }
  for (int32_t i = 0; i < count; ++i) *to++ = *from++;
}

void fillBytes(uint8_t value, int32_t count, void* destination) {
  auto* to = static_cast<uint8_t*>(destination);
  if (count > 3) {
    // Four equal bytes per word: the same bytes as memset's.
    const size_t wordBytes = static_cast<size_t>(count / 4) * 4;
    std::memset(to, value, wordBytes);
    to += wordBytes;
    count %= 4;
  }
  for (int32_t i = 0; i < count; ++i) *to++ = value;
}

void fillWords(uint16_t value, int32_t count, void* destination) {
  auto* to = static_cast<uint8_t*>(destination);
  if (count > 1) {
    // Eight entries per 128-bit store where the count allows: the same bytes
    // as the 32-bit words, in a quarter of the stores.
    const uint64_t pattern = value * 0x0001000100010001ull;
    const int32_t words = count / 2;
    int32_t i = 0;
    for (; i + 4 <= words; i += 4, to += 16) {
      std::memcpy(to, &pattern, 8);
      std::memcpy(to + 8, &pattern, 8);
    }
    const uint32_t word = value * 0x00010001u;
    for (; i < words; ++i, to += 4) std::memcpy(to, &word, 4);
    count %= 2;
  }
  for (int32_t i = 0; i < count; ++i, to += 2) std::memcpy(to, &value, 2);
}

}  // namespace marshook
