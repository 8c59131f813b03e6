// marshook-gendata [--fine] DIR [SAMPLES]: writes the demo's models and
// palettes into DIR, or with --fine the finer rings the benchmarks spin; and
// the importer's sample meshes into SAMPLES when given.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "gendata.h"
#include "samples.h"

namespace {

const std::string kUsage = std::string(
    "usage: marshook-gendata [--fine] [--help] [--version] DIR [SAMPLES]\n"
    "\n"
    "Writes the demo's eleven models and palettes into DIR (made if missing),\n"
    "the same bytes on every machine; with SAMPLES, also the importer's sample\n"
    "meshes (knot.obj, knot.ply, vase.stl, vase.gltf) into that folder.\n"
    "\n"
    "  --fine     the finer rings the benchmarks spin instead (tour-15k.3d1,\n"
    "             tour-150k.3d1, tour-1m.3d1); not demo data\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n") + marshook::cli::kToolExitStatusHelp;

enum OptionId { kFine };

}  // namespace

int main(int argc, char** argv) {
  using namespace marshook;
  const cli::CommandLine line("marshook-gendata", kUsage);
  bool fine = false;
  // The callback ignores the option id because only one option is registered; a second one would
  // have to test it.
  const auto operands = line.parse(argc, argv, {{"fine", nullptr, kFine}}, [&](int, const char*) { fine = true; });
  if (operands.empty() || operands.size() > 2) line.fail(operands.empty() ? "no folder given" : "two folders at most");
  // Everything is generated before the first file is opened, so an outline error, which exits the
  // program, leaves the folders untouched.
  std::vector<std::pair<std::filesystem::path, gendata::DataFile>> files;
  for (auto& file : fine ? gendata::generateFineModels() : gendata::generateDataFiles()) {
    files.push_back({operands[0], std::move(file)});
  }
  if (operands.size() == 2) {
    for (auto& file : gendata::generateSampleFiles()) files.push_back({operands[1], std::move(file)});
  }
  for (const auto& [dir, file] : files) {
    std::error_code error;
    // The error code is not tested: an existing folder is no error, and if the folder could not be
    // made, the fopen below fails and reports it.
    std::filesystem::create_directories(dir, error);
    const std::string path = (dir / file.name).string();
    // Binary mode keeps newlines from being translated, so the bytes match on every platform.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "%s: cannot open for writing: %s\n", path.c_str(), std::strerror(errno));
      return cli::kExitRunFailed;
    }
    const bool written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may only reach the disk at close. Files written
    // before a failure stay in place.
    if (std::fclose(out) != 0 || !written) {
      std::fprintf(stderr, "%s: write failed\n", path.c_str());
      return cli::kExitRunFailed;
    }
  }
  return cli::kExitOk;
}
