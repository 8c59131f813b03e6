// The reader's child process, with work that ends in each way a parser of
// hostile files can end: each comes back as its outcome and its words.

#include "import/child_process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

namespace marshook::import {
namespace {

// Read on every turn of a loop that never ends, so that it is not optimised away.
volatile bool gForever = true;

TEST(ChildProcessTest, EachEndComesBackAsItsOutcome) {
  ChildLimits limits;
  limits.memoryBytes = int64_t{256} << 20;
  limits.wallSeconds = 1;
  limits.cpuSeconds = 5;
  limits.outputBytes = int64_t{1} << 20;
  const struct {
    const char* name;
    std::function<std::string()> work;
    ChildOutcome::Kind kind;
    const char* words;
  } cases[] = {
      {"a reply", [] { return std::string(300'000, 'x'); }, ChildOutcome::kDone, ""},
      {"a fault", [] { std::raise(SIGSEGV); return std::string(); }, ChildOutcome::kCrashed,
       "crashed (segmentation fault)"},
      {"an endless loop", [] { while (gForever) {} return std::string(); },
       ChildOutcome::kTimedOut, "gave up after 1 s"},
      {"memory without end",
       [] {
         std::vector<std::vector<char>> hoard;
         for (;;) hoard.emplace_back(size_t{16} << 20, 'x');
         return std::string();
       },
       ChildOutcome::kOutOfMemory, "ran out of memory (256 MB)"},
      {"too long a reply", [] { return std::string((size_t{1} << 20) + 1, 'x'); }, ChildOutcome::kTooMuch,
       "sent back more than 1 MB"},
      {"an exit of its own", [] { _exit(5); return std::string(); }, ChildOutcome::kFailed,
       "failed (exit status 5)"},
      {"an exception", []() -> std::string { throw std::runtime_error("no"); }, ChildOutcome::kFailed,
       "failed (exit status 99)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildOutcome outcome = runInChild(c.work, limits);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(describeOutcome(outcome, limits), c.words);
    EXPECT_EQ(outcome.output.size(), c.kind == ChildOutcome::kDone ? 300'000u : 0u);
  }
}

// A reader that spends its CPU on several threads meets the CPU limit
// before the clock's.
TEST(ChildProcessTest, CpuTimeOnSeveralThreadsIsLimitedToo) {
  ChildLimits limits;
  limits.cpuSeconds = 1;
  limits.wallSeconds = 20;
  const ChildOutcome outcome = runInChild(
      [] {
        std::vector<std::thread> spinners;
        for (int t = 0; t < 4; ++t) {
          spinners.emplace_back([] {
            while (gForever) {
            }
          });
        }
        for (std::thread& t : spinners) t.join();
        return std::string();
      },
      limits);
  EXPECT_EQ(outcome.kind, ChildOutcome::kCpuTime);
  EXPECT_EQ(describeOutcome(outcome, limits), "gave up after 1 s of CPU time");
}

// Processes that never stop, all on one processor, for as long as they live.
class ProcessorHogs {
 public:
  ProcessorHogs(int count, const cpu_set_t& processor) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        sched_setaffinity(0, sizeof processor, &processor);
        while (gForever) {
        }
        _exit(0);
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~ProcessorHogs() {
    for (const pid_t pid : pids_) kill(pid, SIGKILL);
    for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  ProcessorHogs(const ProcessorHogs&) = delete;
  ProcessorHogs& operator=(const ProcessorHogs&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// A reader that a busy machine keeps waiting is not given up on for the
// machine's time: here it needs 0.6 s of its own on a processor it shares
// with three processes that never stop, about 2.4 s on the clock, and the
// limit is 1 s.
TEST(ChildProcessTest, TimeSpentWaitingForAProcessorIsNotTheReaders) {
  if (access("/proc/self/schedstat", R_OK) != 0) GTEST_SKIP() << "this kernel keeps no scheduling times";
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  cpu_set_t processor;
  CPU_ZERO(&processor);
  CPU_SET(first, &processor);
  const ProcessorHogs hogs(3, processor);

  ChildLimits limits;
  limits.wallSeconds = 1;
  limits.cpuSeconds = 10;
  const auto started = std::chrono::steady_clock::now();
  const ChildOutcome outcome = runInChild(
      [&processor] {
        sched_setaffinity(0, sizeof processor, &processor);
        timespec used{};
        do {
          clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        } while (used.tv_sec * 1'000'000'000LL + used.tv_nsec < 600'000'000LL);
        return std::string("done");
      },
      limits);
  const auto taken = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome.kind, ChildOutcome::kDone) << describeOutcome(outcome, limits);
  EXPECT_EQ(outcome.output, "done");
  EXPECT_GT(taken, std::chrono::seconds(1)) << "the processor was not shared, so this showed nothing";
}

}  // namespace
}  // namespace marshook::import
