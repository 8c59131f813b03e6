#include "geometry/worker_pool.h"

#include "display/frame_cycle.h"
#include "geometry/frame_blocks.h"

#include <algorithm>

#include <chrono>

namespace marshook {
namespace {

bool clockOn = false;
FrameStageTimes lastTimes;

int64_t nanosecondsNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The stages one after another on the calling thread.
void runSerially(void* context, const FrameStage* stages, int32_t count) {
  const int64_t start = clockOn ? nanosecondsNow() : 0;
  for (int32_t s = 0; s < count; ++s) {
    for (int32_t c = 0; c < stages[s].chunks; ++c) stages[s].run(context, c);
    if (clockOn) lastTimes.endNs[s] = nanosecondsNow() - start;
  }
  if (clockOn) lastTimes.count = count;
}

}  // namespace

void setFrameStageClock(bool on) {
  clockOn = on;
  lastTimes = {};
}
bool frameStageClock() { return clockOn; }
FrameStageTimes lastFrameStageTimes() { return lastTimes; }

}  // namespace marshook

#ifdef __EMSCRIPTEN__

namespace marshook {

// The page runs on one thread.
void setFrameThreads(int32_t) {}
int32_t frameThreads() { return 1; }
int32_t frameThreadsFor(int64_t) { return 1; }
void runFrameStages(void* context, const FrameStage* stages, int32_t stageCount, int32_t) {
  runSerially(context, stages, stageCount);
}

}  // namespace marshook

#else

#include <sched.h>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdio>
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

// Waits shorter than these spin; longer ones sleep in the kernel, so that a
// busy machine gets the core back (the thread waited for may need it). A
// frame's stages hand over within microseconds; its jobs come a few apart.
constexpr auto kStageSpin = std::chrono::microseconds(20);
constexpr auto kIdleSpin = std::chrono::microseconds(100);

// Sleeping on a word and waking its sleepers, straight on the kernel's
// futex. The callers count their sleepers and check the word again after
// counting, so a wake-up can only find them awake.
void sleepWhile(std::atomic<uint32_t>& word, uint32_t value) {
#if defined(__linux__)
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
          nullptr, 0);
#else
  if (word.load() == value) std::this_thread::yield();
#endif
}

void wakeAll(std::atomic<uint32_t>& word) {
#if defined(__linux__)
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr,
          nullptr, 0);
#else
  (void)word;
#endif
}

// Spins until ready() holds or `limit` has passed; true if it held.
template <class Ready>
bool spinUntil(std::chrono::microseconds limit, Ready&& ready) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() - start > limit) return false;
  }
}

// Each on its own cache line: the words every thread polls should not share
// a line with what others write.
template <class T>
struct alignas(64) Padded {
  std::atomic<T> value{0};
};

// Stages are numbered on from job to job ("steps"), so that a number names
// one stage of one job: a helper that comes late to a job finds its steps
// past and takes nothing.
inline bool isPast(uint32_t step, uint32_t than) { return static_cast<int32_t>(step - than) > 0; }

// A job as the helpers read it: written by the caller under a sequence
// count (odd while it writes), copied whole by each helper.
struct Job {
  uint32_t base = 0;
  int32_t count = 0;
  int32_t threads = 1;
  void* context = nullptr;
  FrameStage stages[kMaxFrameStages] = {};
};

class Pool {
 public:
  ~Pool() {
    stopping_.store(true, std::memory_order_relaxed);
    sequence_.value.fetch_add(2);
    wakeAll(sequence_.value);
    for (std::thread& worker : workers_) worker.join();
  }

  void run(void* context, const FrameStage* stages, int32_t count, int32_t threads) {
    assert(count >= 0 && count <= kMaxFrameStages);
    for (int32_t s = 0; s < count; ++s) assert(stages[s].chunks >= 1 && stages[s].chunks <= kMaxFrameChunks);
    threads = std::clamp(threads, 1, kMaxFrameThreads);
    if (threads == 1) {
      runSerially(context, stages, count);
      return;
    }
    while (static_cast<int32_t>(workers_.size()) < threads - 1) {
      const int32_t index = static_cast<int32_t>(workers_.size()) + 1;
      workers_.emplace_back([this, index] { work(index); });
    }
    Job job;
    job.base = nextStep_;
    job.count = count;
    job.threads = threads;
    job.context = context;
    std::copy(stages, stages + count, job.stages);
    nextStep_ += static_cast<uint32_t>(count);
    const bool clocked = clockOn;
    clockStart_.store(clocked ? nanosecondsNow() : 0, std::memory_order_relaxed);
    clocked_.store(clocked, std::memory_order_relaxed);
    publish(job);
    if (sleepers_.value.load() > 0) wakeAll(sequence_.value);
    // The ticket already stands at this job's first step: the last job's
    // end opened it.
    take(job, 0);
    if (clocked) {
      // Written before the finishing threads opened the steps this thread
      // has since seen open.
      for (int32_t k = 0; k < count; ++k) {
        lastTimes.endNs[k] = stageEnds_[k].load(std::memory_order_relaxed);
      }
      lastTimes.count = count;
    }
  }

 private:
  void publish(const Job& job) {
    const uint32_t s = sequence_.value.load(std::memory_order_relaxed);
    sequence_.value.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    base_.store(job.base, std::memory_order_relaxed);
    count_.store(job.count, std::memory_order_relaxed);
    threads_.store(job.threads, std::memory_order_relaxed);
    context_.store(job.context, std::memory_order_relaxed);
    for (int32_t k = 0; k < job.count; ++k) {
      runs_[k].store(job.stages[k].run, std::memory_order_relaxed);
      chunks_[k].store(job.stages[k].chunks, std::memory_order_relaxed);
      inTurn_[k].store(job.stages[k].inTurn, std::memory_order_relaxed);
    }
    // Sequentially consistent with the helpers' sleeper count and check.
    sequence_.value.store(s + 2);
  }

  // A consistent copy of the job published under `sequence`, or false if
  // the caller was writing a newer one meanwhile.
  bool read(uint32_t sequence, Job& job) {
    job.base = base_.load(std::memory_order_relaxed);
    job.count = count_.load(std::memory_order_relaxed);
    job.threads = threads_.load(std::memory_order_relaxed);
    job.context = context_.load(std::memory_order_relaxed);
    job.count = std::clamp(job.count, 0, kMaxFrameStages);
    for (int32_t k = 0; k < job.count; ++k) {
      job.stages[k].run = runs_[k].load(std::memory_order_relaxed);
      job.stages[k].chunks = chunks_[k].load(std::memory_order_relaxed);
      job.stages[k].inTurn = inTurn_[k].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return sequence_.value.load(std::memory_order_relaxed) == sequence;
  }

  // Takes chunks of each stage in turn until none is left, then waits for
  // the stage to finish; returns when the job's last stage has. Thread t
  // takes its own chunks first, t, t + threads, ..., so that from frame to
  // frame a band's rows stay in one core's cache; then any left untaken.
  void take(const Job& job, int32_t index) {
    for (int32_t k = 0; k < job.count; ++k) {
      const uint32_t step = job.base + static_cast<uint32_t>(k);
      const int32_t chunks = job.stages[k].chunks;
      uint64_t ticket = ticket_.value.load(std::memory_order_acquire);
      int32_t next = 0;  // how far along its order this thread has looked
      for (;;) {
        const auto at = static_cast<uint32_t>(ticket >> 32);
        if (isPast(at, step)) break;  // finished without this thread
        if (at != step) {  // the stage before is still finishing
          waitPast(step - 1);
          ticket = ticket_.value.load(std::memory_order_acquire);
          continue;
        }
        const auto taken = static_cast<uint32_t>(ticket);
        int32_t chunk = -1;
        for (; next < chunks; ++next) {
          const int32_t c =
              job.stages[k].inTurn ? next : chunkInOrder(next, index, job.threads, chunks);
          if ((taken & (1u << c)) == 0) {
            chunk = c;
            break;
          }
        }
        if (chunk < 0) {
          waitPast(step);
          break;
        }
        if (ticket_.value.compare_exchange_weak(ticket, ticket | (1u << chunk),
                                                std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
          job.stages[k].run(job.context, chunk);
          finish(step, static_cast<uint32_t>(chunks), k);
          ticket = ticket_.value.load(std::memory_order_acquire);
        }
      }
    }
  }

  // Thread t's n-th choice: its own chunks t, t + threads, ..., then the
  // others from chunk 0 on.
  static int32_t chunkInOrder(int32_t n, int32_t t, int32_t threads, int32_t chunks) {
    const int32_t own = t < chunks ? (chunks - 1 - t) / threads + 1 : 0;
    if (n < own) return t + n * threads;
    // The others: the n - own-th chunk not congruent to t.
    int32_t rest = n - own;
    for (int32_t c = 0;; ++c) {
      if (c % threads == t) continue;
      if (rest-- == 0) return c;
    }
  }

  // The thread that finishes a stage's last chunk opens the next step.
  void finish(uint32_t step, uint32_t chunks, int32_t stage) {
    if (finished_.value.fetch_add(1, std::memory_order_acq_rel) + 1 != chunks) return;
    finished_.value.store(0, std::memory_order_relaxed);
    if (clocked_.load(std::memory_order_relaxed)) {
      stageEnds_[stage].store(nanosecondsNow() - clockStart_.load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
    }
    // The step for waiters first, then the ticket: once the ticket moves on,
    // the next stage, even the next job, may finish before this thread goes
    // on, and a store to step_ after that would set it back (the pool would
    // wait for ever on a stage long done). Until the ticket moves, a waiter
    // that sees the new step finds nothing to take and looks again.
    // Sequentially consistent with the waiters' count and check.
    step_.value.store(step + 1);
    ticket_.value.store(uint64_t{step + 1} << 32, std::memory_order_release);
    if (parked_.value.load() > 0) wakeAll(step_.value);
  }

  void waitPast(uint32_t step) {
    const auto past = [&] { return isPast(step_.value.load(std::memory_order_acquire), step); };
    if (spinUntil(kStageSpin, past)) return;
    parked_.value.fetch_add(1);
    for (uint32_t now = step_.value.load(); !isPast(now, step); now = step_.value.load()) {
      sleepWhile(step_.value, now);
    }
    parked_.value.fetch_sub(1);
  }

  void work(int32_t index) {
    uint32_t seen = 0;
    for (;;) {
      uint32_t sequence = 0;
      const auto published = [&] {
        sequence = sequence_.value.load(std::memory_order_acquire);
        return sequence != seen && (sequence & 1) == 0;
      };
      while (!spinUntil(kIdleSpin, published)) {
        // Sequentially consistent with publish()'s store and the caller's
        // check, so that a job published now either is seen or wakes this.
        sleepers_.value.fetch_add(1);
        const uint32_t now = sequence_.value.load();
        if (now == seen) sleepWhile(sequence_.value, now);
        sleepers_.value.fetch_sub(1);
      }
      Job job;
      if (!read(sequence, job)) continue;  // a newer job came meanwhile
      seen = sequence;
      if (stopping_.load(std::memory_order_relaxed)) return;
      // A helper beyond this job's count sits it out.
      if (index < job.threads) take(job, index);
    }
  }

  std::vector<std::thread> workers_;
  uint32_t nextStep_ = 0;  // the caller's own
  std::atomic<bool> stopping_{false};
  Padded<uint32_t> sequence_;
  Padded<uint32_t> sleepers_;
  // The step open for taking in the high half; in the low, a bit for each
  // of its chunks taken.
  Padded<uint64_t> ticket_;
  Padded<uint32_t> finished_;  // chunks of the open step finished
  Padded<uint32_t> step_;      // the open step, for waiting on
  Padded<uint32_t> parked_;
  std::atomic<uint32_t> base_{0};
  std::atomic<int32_t> count_{0}, threads_{1};
  std::atomic<void*> context_{nullptr};
  std::atomic<void (*)(void*, int32_t)> runs_[kMaxFrameStages] = {};
  std::atomic<int32_t> chunks_[kMaxFrameStages] = {};
  std::atomic<bool> inTurn_[kMaxFrameStages] = {};
  std::atomic<bool> clocked_{false};
  std::atomic<int64_t> clockStart_{0};
  std::atomic<int64_t> stageEnds_[kMaxFrameStages] = {};
};

Pool& pool() {
  static Pool instance;
  return instance;
}

int32_t threadsWanted = 1;
int32_t threadsInUse = 1;

// ---- Auto ----
// Threads pay only with a core each to themselves: a helper the system
// holds back holds up the chunk it has taken, and a frame is over in well
// under a millisecond. A thread is worth a few hundred faces' work (the
// demo's 1536-face model drew fastest on 8 of a quiet machine's cores); past
// 8 there are too few bands of rows to share.
constexpr int64_t kFacesPerThread = 192;
constexpr int32_t kMostAutoThreads = 8;
// The cores free are read again this often, not every frame.
constexpr auto kLoadRefresh = std::chrono::milliseconds(500);

int32_t coresAllowed() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// The cores allowed less the machine's load over the last minute, not
// counting this pass's own threads (which the load includes while they run).
int32_t coresFree(int32_t ownThreads) {
  double load = 0;
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return 1;
  const bool read = std::fscanf(file, "%lf", &load) == 1;
  std::fclose(file);
  if (!read) return 1;
  const double others = std::max(0.0, load - ownThreads);
  return std::max(1, coresAllowed() - static_cast<int32_t>(others + 0.5));
}

int32_t autoThreads(int64_t faces) {
  static auto lastRead = std::chrono::steady_clock::time_point{};
  static int32_t free = 1;
  const auto now = std::chrono::steady_clock::now();
  if (lastRead == std::chrono::steady_clock::time_point{} || now - lastRead > kLoadRefresh) {
    free = coresFree(threadsInUse);
    lastRead = now;
  }
  const int64_t bySize = std::max<int64_t>(1, faces / kFacesPerThread);
  return static_cast<int32_t>(std::min<int64_t>({bySize, free, kMostAutoThreads}));
}

}  // namespace

void setFrameThreads(int32_t threads) {
  setEndFrameBlocks(endFrameBlocks);
  threadsWanted = threads == kAutoFrameThreads ? kAutoFrameThreads
                                               : std::clamp(threads, 1, kMaxFrameThreads);
  threadsInUse = threadsWanted == kAutoFrameThreads ? 1 : threadsWanted;
}

int32_t frameThreads() { return threadsInUse; }

int32_t frameThreadsFor(int64_t faces) {
  if (threadsWanted != kAutoFrameThreads) return threadsWanted;
  threadsInUse = autoThreads(faces);
  return threadsInUse;
}

void runFrameStages(void* context, const FrameStage* stages, int32_t stageCount, int32_t threads) {
  pool().run(context, stages, stageCount, threads);
}

}  // namespace marshook

#endif
