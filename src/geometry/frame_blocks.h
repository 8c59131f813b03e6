#pragma once

namespace marshook {

// endFrame's three block operations: the depth buffer reset, the finished
// frame copied to the screen's memory, the off-screen frame cleared. On
// several frame threads each takes bands of rows, so that the rows a thread
// has just drawn are still in its cache; the result is the same.
void endFrameBlocks();

}  // namespace marshook
