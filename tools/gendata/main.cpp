// marshook-gendata DIR [SAMPLES]: writes the demo's models and palettes into
// DIR, and the importer's sample meshes into SAMPLES when given.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "gendata.h"
#include "samples.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: marshook-gendata DIR [SAMPLES]\n");
    return 2;
  }
  std::vector<std::pair<std::filesystem::path, marshook::gendata::DataFile>> files;
  for (auto& file : marshook::gendata::generateDataFiles()) files.push_back({argv[1], std::move(file)});
  if (argc == 3) {
    for (auto& file : marshook::gendata::generateSampleFiles()) files.push_back({argv[2], std::move(file)});
  }
  for (const auto& [dir, file] : files) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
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
