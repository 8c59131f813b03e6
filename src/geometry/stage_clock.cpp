/*
 * Charges elapsed steady-clock time to per-stage totals; without start() first, a mark would count
 * from the clock's epoch.
 */
#include "geometry/stage_clock.h"

#include <chrono>

namespace marshook {
namespace {

int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

PassStageClock* passStageClock = nullptr;

void PassStageClock::start() {
  for (int64_t& m : micros) m = 0;
  since = nowMicros();
}

void PassStageClock::mark(PassStage stage) {
  // One reading both ends this stage and begins the next, so no time falls between.
  const int64_t now = nowMicros();
  micros[static_cast<int>(stage)] += now - since;
  since = now;
}

}  // namespace marshook
