#pragma once

#include <cstdint>

#include "display/display.h"

namespace marshook {

// The one Display, made and destroyed by the program entry.
extern Display* display;

// Opens the one Display on the installed back end; the close button and
// Ctrl+C close it too (the quit hook), as its end does.
void openDisplay();

// Closes the Display if it is open.
void closeDisplay();

// Ends a frame: depth buffer reset, the finished frame to the screen, the
// off-screen frame cleared, then shown.
void endFrame();

// The three blocks of endFrame for rows firstRow to endRow - 1.
void endFrameBlocksOfRows(int32_t firstRow, int32_t endRow);

// Said by a pass that drew the frame's last pixels and did endFrame's
// blocks itself, band by band as it finished them: the next endFrame only
// shows the frame.
void endFrameBlocksDone();

// Who does endFrame's blocks, when not the calling thread for all rows:
// the frame threads (geometry/frame_blocks.h) register themselves here.
void setEndFrameBlocks(void (*blocks)());

// Called at the end of every frame, after it is shown;
// null: nothing. The player's demo looks for a dropped file there.
void setFrameEndHook(void (*hook)());

// True when a keystroke is waiting; never blocks and leaves the key unread.
bool keyWaiting();

}  // namespace marshook
