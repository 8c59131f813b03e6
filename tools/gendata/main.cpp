// marshook-gendata [--fine] DIR: writes the demo's models and palettes into
// DIR, or with --fine the finer rings the benchmarks spin.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "gendata.h"

int main(int argc, char** argv) {
  const bool fine = argc == 3 && std::strcmp(argv[1], "--fine") == 0;
  if (argc != 2 && !fine) {
    std::fprintf(stderr, "usage: marshook-gendata [--fine] DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[fine ? 2 : 1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const auto files = fine ? marshook::gendata::generateFineModels()
                          : marshook::gendata::generateDataFiles();
  for (const auto& file : files) {
    const std::string path = (dir / file.name).string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "%s: cannot open for writing: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    const bool written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
    if (std::fclose(out) != 0 || !written) {
      std::fprintf(stderr, "%s: write failed\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
