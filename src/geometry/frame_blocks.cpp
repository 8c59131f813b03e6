#include "geometry/frame_blocks.h"

#include <algorithm>
#include <cstdint>

#include "display/frame_cycle.h"
#include "display/surface.h"
#include "geometry/worker_pool.h"

namespace marshook {
namespace {

// A chunk of rows a thread: each hand-over costs more than a band's blocks.
int32_t chunks = 1;

void blocksChunk(void*, int32_t chunk) {
  endFrameBlocksOfRows(kScreenHeight * chunk / chunks, kScreenHeight * (chunk + 1) / chunks);
}

}  // namespace

void endFrameBlocks() {
  const int32_t threads = frameThreads();
  if (threads == 1) {
    endFrameBlocksOfRows(0, kScreenHeight);
    return;
  }
  chunks = std::min(threads, kMaxFrameChunks);
  const FrameStage stage{blocksChunk, chunks};
  runFrameStages(nullptr, &stage, 1, threads);
}

}  // namespace marshook
