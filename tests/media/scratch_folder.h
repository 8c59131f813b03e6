#pragma once

// A fresh folder for each test, under one folder of this test process
// (tests of other checkouts may run at the same time), removed at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace marshook::testing {

inline std::filesystem::path processScratchRoot() {
  static const std::filesystem::path root = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("marshook_media_tests." + std::to_string(static_cast<long>(getpid())));
    struct Cleanup : ::testing::Environment {
      std::filesystem::path path;
      explicit Cleanup(std::filesystem::path p) : path(std::move(p)) {}
      void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    };
    ::testing::AddGlobalTestEnvironment(new Cleanup(path));
    return path;
  }();
  return root;
}

// The current test's folder, made if missing.
inline std::filesystem::path testFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) c = c == '/' ? '_' : c;
  const std::filesystem::path dir = processScratchRoot() / name;
  std::filesystem::create_directories(dir);
  return dir;
}

// The same, emptied.
inline std::filesystem::path freshFolder() {
  const std::filesystem::path dir = testFolder();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace marshook::testing
