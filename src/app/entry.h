#pragma once

#include "app/run_options.h"

namespace marshook {

// The program proper on the installed back end: the Display is opened,
// the demonstration played, the Display closed.
void runProgram(const RunOptions& options = {});

}  // namespace marshook
