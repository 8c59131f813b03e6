#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "app/frame_cycle.h"
#include "display/display.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace marshook::testing {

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
  std::string consoleText() {
    std::fflush(console_);
    std::rewind(console_);
    std::string text;
    for (int c; (c = std::fgetc(console_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  platform::HeadlessBackend backend_;
  std::FILE* console_ = nullptr;
};

// Writes `bytes` to a fresh file in the test's scratch folder; returns its path.
std::string writeScratchFile(const std::string& name, const std::string& bytes);

}  // namespace marshook::testing
