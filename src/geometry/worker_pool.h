#pragma once

#include <cstdint>

namespace marshook {

// The most threads a frame is spread over.
constexpr int32_t kMaxFrameThreads = 64;

// How many threads the object passes spread a frame over: 1 (the default)
// draws on the calling thread alone; kAutoFrameThreads chooses per frame
// from the model's size and the cores the rest of the machine leaves free.
// The web build always uses 1.
constexpr int32_t kAutoFrameThreads = 0;
void setFrameThreads(int32_t threads);
// The count set, or for auto the count the last pass chose (1 before any).
int32_t frameThreads();
// The count for a pass over a model of `faces` faces; auto chooses here.
int32_t frameThreadsFor(int64_t faces);

// The most chunks a stage is cut into.
constexpr int32_t kMaxFrameChunks = 32;

// One stage of a frame's work: chunks 0 to chunks - 1 (1 to kMaxFrameChunks), each
// run(context, chunk) once, by any thread, in any order. A stage starts
// when every chunk of the one before has finished.
struct FrameStage {
  void (*run)(void* context, int32_t chunk);
  int32_t chunks;
  // Taken first come, first served, lowest first, rather than each thread
  // its own first: for chunks of uneven cost.
  bool inTurn = false;
};

// The most stages one job has.
constexpr int32_t kMaxFrameStages = 8;

// Runs the stages one after another on up to `threads` threads, the caller
// among them, and returns when the last has finished. Thread t (the caller
// is 0) takes chunks t, t + threads, ... first, then any not yet taken
// (unless the stage says inTurn), so a
// helper the system has not scheduled holds nothing up: the caller alone
// can do every chunk. The pool's threads
// persist, spin a short while between chunks and jobs (a frame's stages
// hand over within microseconds), then sleep. Only one thread calls this at
// a time.
void runFrameStages(void* context, const FrameStage* stages, int32_t stageCount, int32_t threads);

// Stage clocks for a caller that shows where a frame's time goes: while on,
// each runFrameStages notes when every stage finished, in nanoseconds from
// the job's start (wall time, whichever thread finished it). Off by
// default, when they cost nothing.
void setFrameStageClock(bool on);
bool frameStageClock();
// The last job's stage ends while the clock was on; count 0 if none.
struct FrameStageTimes {
  int32_t count = 0;
  int64_t endNs[kMaxFrameStages] = {};
};
FrameStageTimes lastFrameStageTimes();

}  // namespace marshook
