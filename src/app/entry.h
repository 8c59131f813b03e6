#pragma once

#include "app/run_options.h"

namespace marshook {

// The program proper on the installed back end: the Display is opened,
// the demonstration played, the Display closed.
void runProgram(const RunOptions& options = {});

// Closes the Display if it is open; the window's close button ends here too.
void closeDisplay();

}  // namespace marshook
