#include "geometry/frame_blocks.h"

#include <algorithm>
#include <cstdint>

#include "display/surface.h"
#include "geometry/worker_pool.h"

namespace marshook {
namespace {

// A chunk of rows a thread: each hand-over costs more than a band's blocks.
int32_t chunks = 1;

void blocksOfRows(int32_t firstRow, int32_t endRow) {
  const int32_t begin = firstRow * kScreenWidth;
  const int32_t count = (endRow - firstRow) * kScreenWidth;
  fillWords(static_cast<uint16_t>(kDepthReset), count, zBuffer + begin);
  copyBlock(count, backBuffer + begin, vgaMemory + begin);
  copyBlock(count, clearBuffer + begin, backBuffer + begin);
}

void blocksChunk(void*, int32_t chunk) {
  blocksOfRows(kScreenHeight * chunk / chunks, kScreenHeight * (chunk + 1) / chunks);
}

}  // namespace

void endFrameBlocks() {
  const int32_t threads = frameThreads();
  if (threads == 1) {
    fillWords(static_cast<uint16_t>(kDepthReset), kFrameBytes, zBuffer);
    copyBlock(kFrameBytes, backBuffer, vgaMemory);
    copyBlock(kFrameBytes, clearBuffer, backBuffer);
    return;
  }
  chunks = std::min(threads, kMaxFrameChunks);
  const FrameStage stage{blocksChunk, chunks};
  runFrameStages(nullptr, &stage, 1, threads);
}

}  // namespace marshook
