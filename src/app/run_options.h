#pragma once

#include <functional>
#include <string>

namespace marshook {

// What a program asks of one run of the demonstration, beyond the fixed
// script. Left at its defaults, the run is the demo as it always was.
struct RunOptions {
  // The model phases 2 and 3 spin, in place of "tour.3d1" from the data
  // folder; a path from the folder the program was started in, made absolute
  // before the move into the data folder.
  std::string spinnerModel;

  // A file dropped onto the window: the path the core opens for it, or ""
  // when it cannot be shown (the function has said why). Unset: drops are
  // not taken. The run then starts afresh with that model.
  std::function<std::string(const std::string& dropped)> openDropped;
};

}  // namespace marshook
