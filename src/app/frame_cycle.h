#pragma once

#include "display/display.h"

namespace marshook {

// The one Display, made and destroyed by the program entry.
extern Display* display;

// Ends a frame: depth buffer reset, the finished frame to the screen, the
// off-screen frame cleared.
void endFrame();

// True when a keystroke is waiting; never blocks and leaves the key unread.
bool keyWaiting();

}  // namespace marshook
