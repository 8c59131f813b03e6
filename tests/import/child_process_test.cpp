// The reader's child process, with work that ends in each way a parser of
// hostile files can end: each comes back as its outcome and its words.

#include "import/child_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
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

}  // namespace
}  // namespace marshook::import
