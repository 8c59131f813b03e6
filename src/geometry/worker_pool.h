#pragma once

#include <cstdint>

namespace marshook {

// The most threads a frame is spread over.
constexpr int32_t kMaxFrameThreads = 64;

// How many threads the object passes spread a frame over: 1 (the default)
// draws on the calling thread alone. The web build always uses 1.
void setFrameThreads(int32_t threads);
int32_t frameThreads();

// A job for every thread of a frame: thread 0 is the caller.
using FrameJob = void (*)(void* context, int32_t thread, int32_t threads);

// Runs job(context, t, threads) on `threads` threads at once and returns when
// all have finished. The pool's threads persist and spin a short while
// between jobs, since a frame's jobs come a few microseconds apart; after
// that they sleep. Only one thread calls this at a time.
void runFrameJob(FrameJob job, void* context, int32_t threads);

// Inside a job: waits until every thread of the job has arrived.
void frameBarrier();

}  // namespace marshook
