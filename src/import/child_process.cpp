#include "import/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

// AddressSanitizer reserves terabytes of address space for its shadow, so
// an address-space limit would stop every child at its first allocation;
// there the parent watches resident memory instead.
#if defined(__SANITIZE_ADDRESS__)
#define MARSHOOK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARSHOOK_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef MARSHOOK_ADDRESS_SANITIZER
#define MARSHOOK_ADDRESS_SANITIZER 0
#endif

namespace marshook::import {
namespace {

// The child's own exit statuses, apart from 0.
constexpr int kChildOutOfMemory = 97;
constexpr int kChildOrphaned = 98;
constexpr int kChildFailed = 99;
constexpr int kChildNotStarted = 127;  // the program could not be run, as the shell says it
constexpr int kReplyDescriptor = 3;
// How often the parent looks at the child's clock and memory while it waits.
constexpr int kWatchMilliseconds = 20;

void setLimit(int resource, rlim_t soft, rlim_t hard) {
  const struct rlimit limit {soft, hard};
  setrlimit(resource, &limit);  // a limit that cannot be lowered stays as it was; the parent still watches
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A fault is the child's end, not a report: the sanitizers' handlers (set
// again in a program the child runs) and any the parent set or ignored are
// put back to the default, and nothing is blocked. Done as the work starts,
// in the forked child or in the program it runs.
void endByFaults() {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGINT, SIGTERM, SIGPIPE, SIGXCPU}) {
    sigaction(s, &fallback, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Everything the child does before its work, with calls that are safe
// between fork and exec in a program with threads.
void enterLimits(const ChildLimits& limits, pid_t parent, int replyEnd) {
  // Ends with the parent, whatever ends the parent; a parent already gone
  // before this was set is caught by the second look.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kChildOrphaned);

  // No descriptor of the parent's but the reply's own: the library reads
  // its files by name.
  if (dup2(replyEnd, kReplyDescriptor) < 0) _exit(kChildFailed);
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(kChildFailed);
  dup2(null, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  // The library's own complaints would break the caller's one line; under
  // the sanitizers their reports are what a failed test needs.
  if (!MARSHOOK_ADDRESS_SANITIZER) dup2(null, STDERR_FILENO);
  close_range(kReplyDescriptor + 1, ~0u, 0);

  if (!MARSHOOK_ADDRESS_SANITIZER) {
    setLimit(RLIMIT_AS, static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes));
  }
  // The stack of the main thread grows on demand up to the limit in force
  // at the time, so lowering it here is enough.
  setLimit(RLIMIT_STACK, static_cast<rlim_t>(limits.stackBytes), static_cast<rlim_t>(limits.stackBytes));
  setLimit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds + 1));
  setLimit(RLIMIT_CORE, 0, 0);
  setLimit(RLIMIT_FSIZE, 0, 0);  // a reader writes no file
  setLimit(RLIMIT_NOFILE, 64, 64);
}

// The child's resident memory, or 0 when it cannot be read.
int64_t residentBytes(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  long long size = 0, resident = 0;
  const int got = std::fscanf(file, "%lld %lld", &size, &resident);
  std::fclose(file);
  return got == 2 ? resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// How long the child's main thread has stood ready to run while the machine
// gave its processors to others, or 0 when that cannot be read.
std::chrono::nanoseconds waitedForAProcessor(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return {};
  unsigned long long running = 0, waiting = 0;
  const int got = std::fscanf(file, "%llu %llu", &running, &waiting);
  std::fclose(file);
  return std::chrono::nanoseconds(got == 2 ? static_cast<int64_t>(waiting) : 0);
}

// The system's words for a signal, in the middle of a line: "segmentation
// fault"; a name that opens with an abbreviation ("CPU time limit
// exceeded") keeps its capitals.
std::string signalWords(int signal) {
  const char* name = strsignal(signal);
  std::string words = name != nullptr ? name : "signal " + std::to_string(signal);
  if (words.size() > 1 && std::isupper(static_cast<unsigned char>(words[0])) &&
      std::islower(static_cast<unsigned char>(words[1]))) {
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  }
  return words;
}

// Forks; the child runs `inChild` with the parent's pid and its end of the
// reply pipe, and does not come back. The parent watches it to its end.
ChildOutcome forkAndWatch(const ChildLimits& limits, const std::function<void(pid_t, int)>& inChild) {
  ChildOutcome outcome;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    outcome.status = errno;
    return outcome;
  }
  const pid_t parent = getpid();
  std::fflush(nullptr);  // nothing buffered may be written twice
  const pid_t pid = fork();
  if (pid < 0) {
    outcome.status = errno;
    close(ends[0]);
    close(ends[1]);
    return outcome;
  }
  if (pid == 0) {
    close(ends[0]);
    inChild(parent, ends[1]);
    _exit(kChildFailed);
  }
  close(ends[1]);

  // The clock limit is on the child's own time: a child that is merely kept
  // waiting by a busy machine is not given up on for it. What it computes
  // is still bounded by the CPU limit, and a child stuck waiting on
  // anything else is charged every second.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  const std::chrono::nanoseconds allowed = std::chrono::seconds(limits.wallSeconds);
  std::chrono::nanoseconds keptWaiting{};
  int replyEnd = ends[0];
  int raw = 0;
  bool exited = false;
  ChildOutcome::Kind stopped = ChildOutcome::kDone;
  // Until the child has exited and its reply is read to the end (a child
  // that exits leaves what it wrote in the pipe), or it is stopped.
  while (!exited || replyEnd >= 0) {
    if (replyEnd >= 0) {
      struct pollfd ready {replyEnd, POLLIN, 0};
      if (poll(&ready, 1, kWatchMilliseconds) > 0) {
        char chunk[1 << 16];
        const ssize_t n = read(replyEnd, chunk, sizeof chunk);
        if (n > 0) {
          outcome.output.append(chunk, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          close(replyEnd);
          replyEnd = -1;
        }
      }
    } else {
      usleep(1000);  // the reply is all in; the child is on its way out
    }
    if (!exited && waitpid(pid, &raw, WNOHANG) == pid) exited = true;
    if (!exited) keptWaiting = std::max(keptWaiting, waitedForAProcessor(pid));
    if (static_cast<int64_t>(outcome.output.size()) > limits.outputBytes) {
      stopped = ChildOutcome::kTooMuch;
    } else if (Clock::now() - started - keptWaiting >= allowed) {
      stopped = ChildOutcome::kTimedOut;
    } else if (!exited && residentBytes(pid) > limits.memoryBytes) {
      stopped = ChildOutcome::kOutOfMemory;
    }
    if (stopped != ChildOutcome::kDone) {
      if (!exited) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
      }
      break;
    }
  }
  if (replyEnd >= 0) close(replyEnd);

  if (stopped != ChildOutcome::kDone) {
    outcome.kind = stopped;
    outcome.output.clear();
    return outcome;
  }
  if (WIFSIGNALED(raw)) {
    outcome.signal = WTERMSIG(raw);
    outcome.kind = outcome.signal == SIGXCPU ? ChildOutcome::kCpuTime : ChildOutcome::kCrashed;
  } else {
    outcome.status = WEXITSTATUS(raw);
    outcome.kind = outcome.status == 0                   ? ChildOutcome::kDone
                   : outcome.status == kChildOutOfMemory ? ChildOutcome::kOutOfMemory
                                                         : ChildOutcome::kFailed;
  }
  if (outcome.kind != ChildOutcome::kDone) outcome.output.clear();
  return outcome;
}

}  // namespace

void replyAndExit(const std::function<std::string()>& work) {
  endByFaults();
  std::set_new_handler([] { _exit(kChildOutOfMemory); });
  std::string reply;
  try {
    reply = work();
  } catch (const std::bad_alloc&) {
    _exit(kChildOutOfMemory);
  } catch (...) {
    _exit(kChildFailed);
  }
  _exit(writeAll(kReplyDescriptor, reply) ? 0 : kChildFailed);
}

ChildOutcome runInChild(const std::function<std::string()>& work, const ChildLimits& limits) {
  return forkAndWatch(limits, [&](pid_t parent, int replyEnd) {
    enterLimits(limits, parent, replyEnd);
    replyAndExit(work);
  });
}

ChildOutcome runProgramInChild(const std::vector<std::string>& argv, const ChildLimits& limits) {
  std::vector<char*> args;  // made before the fork: the child allocates nothing
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  return forkAndWatch(limits, [&](pid_t parent, int replyEnd) {
    enterLimits(limits, parent, replyEnd);
    execv(args[0], args.data());
    _exit(kChildNotStarted);
  });
}

std::string describeOutcome(const ChildOutcome& outcome, const ChildLimits& limits) {
  switch (outcome.kind) {
    case ChildOutcome::kDone: return "";
    case ChildOutcome::kCrashed: return "crashed (" + signalWords(outcome.signal) + ")";
    case ChildOutcome::kOutOfMemory: {
      const int64_t mb = limits.memoryBytes >> 20;
      return "ran out of memory (" + (mb % 1024 == 0 ? std::to_string(mb / 1024) + " GB" : std::to_string(mb) + " MB") +
             ")";
    }
    case ChildOutcome::kTimedOut: return "gave up after " + std::to_string(limits.wallSeconds) + " s";
    case ChildOutcome::kCpuTime: return "gave up after " + std::to_string(limits.cpuSeconds) + " s of CPU time";
    case ChildOutcome::kFailed: return "failed (exit status " + std::to_string(outcome.status) + ")";
    case ChildOutcome::kTooMuch:
      return "sent back more than " + std::to_string(limits.outputBytes >> 20) + " MB";
    case ChildOutcome::kNotStarted: return std::string("could not be started: ") + std::strerror(outcome.status);
  }
  return "";
}

}  // namespace marshook::import
