#pragma once

#include <string>

namespace marshook::cli {

// The project's version, from the top CMakeLists.txt.
const char* version();
// The git revision the program was built from ("" where the build did not
// know it, as from a source archive).
const char* gitRevision();
// "PROGRAM (marshook) 1.0.0" with " (git REVISION)" where known: the first
// line of --version.
std::string versionLine(const char* program);

}  // namespace marshook::cli
