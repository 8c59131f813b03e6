#include "cli/exit_status.h"

#include "platform/platform.h"

namespace marshook::cli {

int exitStatusOfRun(int status) {
  return status == kExitOk && platform::loadFailures() > 0 ? kExitLoadFailed : status;
}

std::string loadFailureNote() {
  const int failed = platform::loadFailures();
  if (failed == 0) return "";
  return "; " + std::to_string(failed) + (failed == 1 ? " file" : " files") + " failed to load";
}

}  // namespace marshook::cli
