#include "cli/exit_status.h"

#include "platform/platform.h"

namespace marshook::cli {

int exitStatusOfRun(int status) {
  return status == kExitOk && platform::loadFailures() > 0 ? kExitLoadFailed : status;
}

}  // namespace marshook::cli
