#include "geometry/worker_pool.h"

#include <algorithm>

#ifdef __EMSCRIPTEN__

namespace marshook {

// The page runs on one thread.
void setFrameThreads(int32_t) {}
int32_t frameThreads() { return 1; }
void runFrameJob(FrameJob job, void* context, int32_t) { job(context, 0, 1); }
void frameBarrier() {}

}  // namespace marshook

#else

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace marshook {
namespace {

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits shorter than this spin: a frame's stages hand over within a few
// microseconds, and frames follow each other closely. Longer waits give the
// core away: a barrier yields (on a busy machine the thread waited for may
// need this very core), an idle worker sleeps until the next job.
constexpr auto kSpinTime = std::chrono::microseconds(50);

// Spins until ready() holds or kSpinTime has passed; true if it held.
template <class Ready>
bool spinUntil(Ready&& ready) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() - start > kSpinTime) return false;
  }
}

// Each on its own cache line: the counters every thread polls should not
// share a line with what others write.
struct alignas(64) Padded {
  std::atomic<uint32_t> value{0};
};

class Pool {
 public:
  ~Pool() {
    stopping_.store(true, std::memory_order_release);
    generation_.value.fetch_add(1, std::memory_order_release);
    generation_.value.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void run(FrameJob job, void* context, int32_t threads) {
    threads = std::clamp(threads, 1, kMaxFrameThreads);
    if (threads == 1) {
      job(context, 0, 1);
      return;
    }
    while (static_cast<int32_t>(workers_.size()) < threads - 1) {
      const int32_t index = static_cast<int32_t>(workers_.size()) + 1;
      workers_.emplace_back([this, index] { work(index); });
    }
    job_ = job;
    context_ = context;
    threads_ = threads;
    barrierCount_.value.store(0, std::memory_order_relaxed);
    done_.value.store(0, std::memory_order_relaxed);
    generation_.value.fetch_add(1);
    if (sleepers_.value.load() > 0) generation_.value.notify_all();
    job(context, 0, threads);
    // Every worker answers every job, taking part or not, so that none still
    // reads this job's fields when the next one writes them.
    const auto workers = static_cast<uint32_t>(workers_.size());
    const auto finished = [&] { return done_.value.load(std::memory_order_acquire) == workers; };
    if (!spinUntil(finished)) {
      while (!finished()) std::this_thread::yield();
    }
  }

  // Sense by generation: the last thread to arrive opens the barrier by
  // counting its phase on.
  void barrier() {
    const uint32_t phase = barrierPhase_.value.load(std::memory_order_acquire);
    const uint32_t arrived = barrierCount_.value.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (arrived == static_cast<uint32_t>(threads_)) {
      barrierCount_.value.store(0, std::memory_order_relaxed);
      barrierPhase_.value.store(phase + 1, std::memory_order_release);
      return;
    }
    const auto open = [&] { return barrierPhase_.value.load(std::memory_order_acquire) != phase; };
    if (spinUntil(open)) return;
    while (!open()) std::this_thread::yield();
  }

 private:
  void work(int32_t index) {
    uint32_t seen = 0;
    for (;;) {
      const auto started = [&] { return generation_.value.load(std::memory_order_acquire) != seen; };
      while (!spinUntil(started)) {
        // Sequentially consistent with run()'s count and check, so that a
        // job started just now either is seen here or wakes this thread.
        sleepers_.value.fetch_add(1);
        generation_.value.wait(seen, std::memory_order_acquire);
        sleepers_.value.fetch_sub(1);
      }
      seen = generation_.value.load(std::memory_order_acquire);
      if (stopping_.load(std::memory_order_acquire)) return;
      // A worker beyond this job's count sits it out.
      if (index < threads_) job_(context_, index, threads_);
      done_.value.fetch_add(1, std::memory_order_release);
    }
  }

  std::vector<std::thread> workers_;
  FrameJob job_ = nullptr;
  void* context_ = nullptr;
  int32_t threads_ = 1;
  std::atomic<bool> stopping_{false};
  Padded generation_;
  Padded sleepers_;
  Padded done_;
  Padded barrierCount_;
  Padded barrierPhase_;
};

Pool& pool() {
  static Pool instance;
  return instance;
}

int32_t threadsWanted = 1;

}  // namespace

void setFrameThreads(int32_t threads) { threadsWanted = std::clamp(threads, 1, kMaxFrameThreads); }

int32_t frameThreads() { return threadsWanted; }

void runFrameJob(FrameJob job, void* context, int32_t threads) { pool().run(job, context, threads); }

void frameBarrier() { pool().barrier(); }

}  // namespace marshook

#endif
