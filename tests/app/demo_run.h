#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/demo.h"
#include "app/entry.h"
#include "display/surface.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "support/headless_display.h"

namespace marshook::testing {

constexpr int64_t kPhase3Start = kLetterPhaseFrames + kGouraudPhaseFrames;

// 64-bit FNV-1a, continued from `hash`.
inline uint64_t fnv1a(const uint8_t* bytes, size_t count, uint64_t hash = 0xcbf29ce484222325ULL) {
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// What the screen showed: the 64000 colour indices, then the DAC's 6-bit colours.
inline uint64_t shownFrameHash(const uint8_t* frame, const platform::Dac& dac) {
  return fnv1a(&dac.colours()[0][0], 768, fnv1a(frame, kFrameBytes));
}

// One colour table as the DAC holds it after loading the palette file: every
// component reduced to its upper 6 bits. Empty when the file cannot be read.
inline std::vector<uint8_t> dacColoursOfPaletteFile(const char* name) {
  std::vector<uint8_t> colours(768);
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return {};
  const size_t got = std::fread(colours.data(), 1, colours.size(), file);
  std::fclose(file);
  if (got != colours.size()) return {};
  for (uint8_t& c : colours) c = static_cast<uint8_t>(c >> 2);
  return colours;
}

inline std::vector<uint8_t> coloursOf(const platform::Dac& dac) {
  return {&dac.colours()[0][0], &dac.colours()[0][0] + 768};
}

// The whole program (open the Display, play the demonstration, close it) on
// the headless back end, run from the data folder as the player runs.
class DemoRunTest : public ::testing::Test {
 protected:
  struct ShownFrame {
    uint64_t hash;
    std::vector<uint8_t> colours;  // the DAC's 768 values when it was shown
  };

  void SetUp() override {
    startFolder_ = std::filesystem::current_path();
    std::error_code error;
    std::filesystem::current_path(MARSHOOK_DATA_DIR, error);
    ASSERT_FALSE(error) << MARSHOOK_DATA_DIR << ": " << error.message();
    console_ = std::tmpfile();
    platform::setConsole(console_);
  }

  void TearDown() override {
    platform::setBackend(nullptr);
    platform::setConsole(nullptr);
    if (console_ != nullptr) std::fclose(console_);
    std::filesystem::current_path(startFolder_);
  }

  // Runs the program with a key waiting once `keyAfter` frames have been
  // shown. Every frame's hash and colours are kept, and the whole frame of
  // those listed in `keep`.
  void play(int64_t keyAfter, std::vector<int64_t> keep = {}) {
    frames_.clear();
    frames_.reserve(static_cast<size_t>(keyAfter > kPhase3Start ? keyAfter : kPhase3Start));
    kept_.clear();
    for (int64_t index : keep) kept_[index] = {};
    backend_.keyAfterFrames(keyAfter);
    backend_.onPresent([this](const uint8_t* frame, const platform::Dac& dac, int64_t index) {
      frames_.push_back({shownFrameHash(frame, dac), coloursOf(dac)});
      const auto kept = kept_.find(index);
      if (kept != kept_.end()) kept->second.assign(frame, frame + kFrameBytes);
    });
    platform::setBackend(&backend_);
    runProgram();
  }

  std::string consoleText() { return readWhole(console_); }

  std::filesystem::path startFolder_;
  std::FILE* console_ = nullptr;
  platform::HeadlessBackend backend_;
  std::vector<ShownFrame> frames_;
  std::map<int64_t, std::vector<uint8_t>> kept_;
};

}  // namespace marshook::testing
