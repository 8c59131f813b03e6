// The frame pool's stages: every chunk run once, no stage begun before the
// one before has finished, job after job, whichever threads turn up.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "geometry/worker_pool.h"

namespace marshook {
namespace {

// Each chunk checks that the stage before is complete, then counts itself.
struct Ledger {
  static constexpr int32_t kStages = 4;
  int32_t chunks[kStages] = {};
  std::vector<std::atomic<int32_t>> runs[kStages];
  std::atomic<int32_t> finished[kStages] = {};
  std::atomic<int32_t> early{0};

  void reset(const int32_t (&counts)[kStages]) {
    for (int32_t s = 0; s < kStages; ++s) {
      chunks[s] = counts[s];
      runs[s] = std::vector<std::atomic<int32_t>>(counts[s]);
      finished[s] = 0;
    }
    early = 0;
  }
};

Ledger ledger;

template <int32_t stage>
void countChunk(void*, int32_t chunk) {
  if (stage > 0 && ledger.finished[stage - 1].load() != ledger.chunks[stage - 1]) ++ledger.early;
  ++ledger.runs[stage][chunk];
  ++ledger.finished[stage];
}

TEST(FramePool, EveryChunkRunsOnceAndEachStageAfterTheLastOneEnds) {
  const FrameStage kinds[] = {{countChunk<0>, 1}, {countChunk<1>, 1}, {countChunk<2>, 1},
                              {countChunk<3>, 1}};
  // Fewer chunks than threads, as many, and many more; jobs of one stage.
  const int32_t shapes[][Ledger::kStages] = {{1, 1, 1, 1}, {3, 17, 2, 32}, {32, 1, 9, 5}};
  for (const int32_t threads : {1, 2, 3, 8}) {
    for (int32_t job = 0; job < 300; ++job) {
      const auto& shape = shapes[job % 3];
      ledger.reset(shape);
      FrameStage stages[Ledger::kStages];
      for (int32_t s = 0; s < Ledger::kStages; ++s) stages[s] = {kinds[s].run, shape[s]};
      const int32_t count = job % 7 == 0 ? 1 : Ledger::kStages;
      runFrameStages(nullptr, stages, count, threads);
      ASSERT_EQ(ledger.early.load(), 0) << threads << " threads, job " << job;
      for (int32_t s = 0; s < count; ++s) {
        for (int32_t c = 0; c < shape[s]; ++c) {
          ASSERT_EQ(ledger.runs[s][c].load(), 1)
              << threads << " threads, job " << job << ", stage " << s << ", chunk " << c;
        }
      }
      for (int32_t s = count; s < Ledger::kStages; ++s) ASSERT_EQ(ledger.finished[s].load(), 0);
    }
  }
}

void noWork(void*, int32_t) {}

// Jobs back to back with nothing in their chunks give the hand-overs their
// tightest races: the end of one stage against the start of the next, and
// of the next job. A lost hand-over leaves the pool waiting for ever.
TEST(FramePool, ThousandsOfEmptyJobsInARowNeverStall) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int32_t kJobs = 2000;
#else
  constexpr int32_t kJobs = 30000;
#endif
  // A stall ends the run at once with a word, rather than at the test
  // runner's limit; the bound is no speed target.
  std::promise<void> finished;
  std::thread watchdog([done = finished.get_future()] {
    if (done.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
      std::fprintf(stderr, "the frame pool stalled\n");
      std::abort();
    }
  });
  for (const int32_t threads : {2, 4, 8}) {
    const FrameStage stages[] = {{noWork, threads}, {noWork, 1}, {noWork, 2 * threads}};
    for (int32_t job = 0; job < kJobs; ++job) runFrameStages(nullptr, stages, 1 + job % 3, threads);
  }
  finished.set_value();
  watchdog.join();
}

TEST(FramePool, TheStageClockNotesEachStagesEndOnlyWhenOn) {
  const int32_t shape[Ledger::kStages] = {4, 4, 4, 4};
  const FrameStage stages[] = {{countChunk<0>, 4}, {countChunk<1>, 4}, {countChunk<2>, 4}};
  for (const int32_t threads : {1, 4}) {
    ledger.reset(shape);
    runFrameStages(nullptr, stages, 3, threads);
    EXPECT_EQ(lastFrameStageTimes().count, 0);
    setFrameStageClock(true);
    runFrameStages(nullptr, stages, 3, threads);
    const FrameStageTimes times = lastFrameStageTimes();
    setFrameStageClock(false);
    ASSERT_EQ(times.count, 3) << threads << " threads";
    EXPECT_GE(times.endNs[0], 0);
    EXPECT_LE(times.endNs[0], times.endNs[1]);
    EXPECT_LE(times.endNs[1], times.endNs[2]);
  }
}

}  // namespace
}  // namespace marshook
