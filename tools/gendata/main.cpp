// marshook-gendata DIR: writes the demo's models and palettes into DIR.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "gendata.h"

namespace {

const std::string kUsage = std::string(
    "usage: marshook-gendata [--help] [--version] DIR\n"
    "\n"
    "Writes the demo's eleven models and palettes into DIR (made if missing),\n"
    "the same bytes on every machine.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n") + marshook::cli::kToolExitStatusHelp;

}  // namespace

int main(int argc, char** argv) {
  using namespace marshook;
  const cli::CommandLine line("marshook-gendata", kUsage);
  const auto operands = line.parse(argc, argv, {}, [](int, const char*) {});
  if (operands.size() != 1) line.fail(operands.empty() ? "no folder given" : "one folder only");
  const std::filesystem::path dir = operands.front();
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  for (const auto& file : gendata::generateDataFiles()) {
    const std::string path = (dir / file.name).string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "%s: cannot open for writing: %s\n", path.c_str(), std::strerror(errno));
      return cli::kExitRunFailed;
    }
    const bool written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
    if (std::fclose(out) != 0 || !written) {
      std::fprintf(stderr, "%s: write failed\n", path.c_str());
      return cli::kExitRunFailed;
    }
  }
  return cli::kExitOk;
}
