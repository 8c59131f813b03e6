#pragma once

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
// off-screen frame cleared.
void endFrame();

// Called at the end of every frame, after the off-screen frame is cleared;
// null: nothing. The player's demo looks for a dropped file there.
void setFrameEndHook(void (*hook)());

// True when a keystroke is waiting; never blocks and leaves the key unread.
bool keyWaiting();

}  // namespace marshook
