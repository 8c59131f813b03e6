#include "cli/version.h"

#include "cli/build_version.h"  // made by the build: kVersion and kGitRevision

namespace marshook::cli {

const char* version() { return kVersion; }

const char* gitRevision() { return kGitRevision; }

std::string versionLine(const char* program) {
  // GNU style: the package in brackets where the program has a name of its own.
  std::string line = std::string(program) + (std::string(program) == "marshook" ? " " : " (marshook) ") + kVersion;
  if (*kGitRevision != '\0') line += std::string(" (git ") + kGitRevision + ")";
  return line;
}

}  // namespace marshook::cli
