#include "cli/exit_status.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace marshook::cli {

int exitStatusOfRun(int status) {
  return status == kExitOk && platform::loadFailures() > 0 ? kExitLoadFailed : status;
}

int finishStandardOutput(const char* program, int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  int error = errno;
  if (error == 0) {
    // The write that failed was earlier and its errno is gone; a pipe
    // whose reader has left says so to poll.
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    error = poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0 ? EPIPE : EIO;
  }
  std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
  return kExitRunFailed;
}

std::string loadFailureNote() {
  const int failed = platform::loadFailures();
  if (failed == 0) return "";
  return "; " + std::to_string(failed) + (failed == 1 ? " file" : " files") + " failed to load";
}

}  // namespace marshook::cli
