#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace marshook::fuzz {

// The readers take a file name, so each input goes to a file of this
// process's own (parallel fuzzing jobs must not share one).
inline const char* writeInputFile(const char* name, const uint8_t* data, size_t size) {
  static const std::string path = [name] {
    std::atexit([] { std::remove(path.c_str()); });
    return (std::filesystem::temp_directory_path() /
            ("marshook-fuzz-" + std::to_string(getpid()) + "-" + name))
        .string();
  }();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path.c_str();
}

// A broken invariant: a finding, like a sanitizer report.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace marshook::fuzz
