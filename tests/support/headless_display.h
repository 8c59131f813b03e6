#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_cycle.h"
#include "display/display.h"
#include "math/vec3.h"
#include "model/model.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace marshook::testing {

// Everything written so far to a scratch stream such as a redirected console.
std::string readWhole(std::FILE* stream);

// A Display open on the headless back end, closed again after the test.
// The console messages go to a scratch file so test output stays readable.
class HeadlessDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_ = std::tmpfile();
    platform::setConsole(console_);
    platform::setBackend(&backend_);
    display = new Display;
  }

  void TearDown() override {
    delete display;
    display = nullptr;
    platform::setBackend(nullptr);
    platform::setConsole(nullptr);
    if (console_ != nullptr) std::fclose(console_);
  }

  // Everything written to the console so far.
  std::string consoleText() { return readWhole(console_); }

  platform::HeadlessBackend backend_;
  std::FILE* console_ = nullptr;
};

// A path in the test's own scratch folder (made if need be); nothing is
// created at the path itself.
std::string scratchPath(const std::string& name);

// Writes `bytes` to a fresh file in the test's scratch folder; returns its path.
std::string writeScratchFile(const std::string& name, const std::string& bytes);

// A model of one object, its faces as corner index triples: as .3d1 text,
// and loaded from a scratch file of that text.
std::string modelText(const std::vector<Vec3>& vertices, const std::vector<std::vector<int>>& faces);
std::unique_ptr<Model> loadModel(const std::vector<Vec3>& vertices, const std::vector<std::vector<int>>& faces);

}  // namespace marshook::testing
