#include "geometry/frame_blocks.h"

#include <algorithm>
#include <cstdint>

#include "display/surface.h"
#include "geometry/worker_pool.h"

namespace marshook {
namespace {

// Frame rows per chunk: a few chunks a thread, each big enough to be worth
// handing over.
constexpr int32_t kChunkRows = 16;
constexpr int32_t kChunks = (kScreenHeight + kChunkRows - 1) / kChunkRows;

void blocksOfRows(int32_t firstRow, int32_t endRow) {
  const int32_t begin = firstRow * kScreenWidth;
  const int32_t count = (endRow - firstRow) * kScreenWidth;
  fillWords(static_cast<uint16_t>(kDepthReset), count, zBuffer + begin);
  copyBlock(count, backBuffer + begin, vgaMemory + begin);
  copyBlock(count, clearBuffer + begin, backBuffer + begin);
}

void blocksChunk(void*, int32_t chunk) {
  blocksOfRows(chunk * kChunkRows, std::min((chunk + 1) * kChunkRows, kScreenHeight));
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
  const FrameStage stage{blocksChunk, kChunks};
  runFrameStages(nullptr, &stage, 1, threads);
}

}  // namespace marshook
