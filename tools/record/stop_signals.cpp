/*
 * Notes the first stop signal for the program to poll through stopSignal, and ends the process
 * from inside the handler when another comes late enough. Both paths run through onStop, which
 * catchStopSignals installs. The noted signal and its time are never reset, so they hold for the
 * whole process.
 */
#include "stop_signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"
#include "media/output_file.h"

namespace marshook::record {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr long long kSameRequestNanoseconds = 1'000'000'000;

volatile sig_atomic_t firstSignal = 0;
std::atomic<long long> firstAt{0};
static_assert(std::atomic<long long>::is_always_lock_free, "read and written in a signal handler");

long long now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // async-signal-safe
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void onStop(int signal) {
  // The interrupted code may be about to read errno, so the paths that return put it back.
  const int saved = errno;
  const long long at = now();
  if (firstSignal == 0) {
    firstAt.store(at);
    firstSignal = signal;
    errno = saved;
    return;
  }
  // Measured from the first signal, not the latest: after one at 10.0 s, one at 10.4 s is ignored
  // and one at 11.0 s ends the program.
  if (at - firstAt.load() < kSameRequestNanoseconds) {
    errno = saved;
    return;
  }
  media::OutputFile::removeTemporaries();
  static const char kLine[] = "\nmarshook-record: stopped again: ended at once, nothing finished\n";
  // Plain write, since stdio may not be used in a signal handler.
  ssize_t ignored = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  // Ended by the signal itself, so that the caller sees what ended it.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // The signal is blocked while its own handler runs, so without this raise would only leave it
  // pending.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Reached only if raise returns.
  _exit(128 + signal);
}

}  // namespace

void catchStopSignals(bool restartCalls) {
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  // One handler at a time: the second waits for the first to have noted
  // its time.
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = restartCalls ? SA_RESTART : 0;
  for (const int s : kSignals) {
    struct sigaction previous {};
    if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

int stopSignal() { return firstSignal; }

const char* stopSignalName(int signal) {
  switch (signal) {
    case SIGINT: return "Ctrl+C";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

int exitStatusOfStop(int signal) { return 128 + signal; }

// The statuses --help and the README give.
static_assert(128 + SIGINT == cli::kExitInterrupted && 128 + SIGTERM == cli::kExitTerminated &&
              128 + SIGHUP == cli::kExitHangUp);

}  // namespace marshook::record
