#pragma once

// Runs a piece of work that cannot be trusted to end (a parser of files from
// anywhere) in a forked child held to limits, and brings back the bytes it
// produced. Whatever the child does, the caller gets an outcome: the bytes,
// or one of the ways it was stopped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace marshook::import {

struct ChildLimits {
  int64_t memoryBytes = int64_t{2} << 30;  // address space, or resident memory under AddressSanitizer
  int64_t stackBytes = int64_t{64} << 20;
  int cpuSeconds = 31;
  int wallSeconds = 30;  // on the clock, less the time a busy machine kept it waiting for a processor
  int64_t outputBytes = int64_t{1} << 30;
};

struct ChildOutcome {
  enum Kind {
    kDone,          // exited by itself with status 0; `output` holds what it sent
    kCrashed,       // killed by `signal`
    kOutOfMemory,   // reached the memory limit
    kTimedOut,      // still running at the clock's limit
    kCpuTime,       // used up its CPU time
    kFailed,        // exited with `status`, not 0
    kTooMuch,       // sent more than the output limit
    kNotStarted,    // fork or pipe failed: `status` is errno
  };
  Kind kind = kNotStarted;
  int signal = 0;
  int status = 0;
  std::string output;
};

// Forks; the child gets standard input and output on /dev/null, the pipe
// as descriptor 3 and no other descriptor, the limits, no core file, and
// dies with the caller (a Ctrl+C or a SIGTERM to the caller ends it too). It
// runs `work` and sends back the string it returns. The caller must have no
// other threads running.
ChildOutcome runInChild(const std::function<std::string()>& work, const ChildLimits& limits);

// The same for a program: the child runs `argv` (argv[0] a path) as soon as
// the limits are in place. A caller that has threads (a library may start
// some as it is loaded) must use this: a child forked from it may find a
// lock one of them held at the fork taken for ever. The program ends with
// replyAndExit().
ChildOutcome runProgramInChild(const std::vector<std::string>& argv, const ChildLimits& limits);

// For such a program: runs `work`, sends back the string it returns and
// exits with the statuses runInChild's outcomes are made from.
[[noreturn]] void replyAndExit(const std::function<std::string()>& work);

// "crashed (segmentation fault)", "gave up after 30 s", ...: what happened,
// after "the mesh reader ", for a one-line error. Empty for kDone.
std::string describeOutcome(const ChildOutcome& outcome, const ChildLimits& limits);

}  // namespace marshook::import
