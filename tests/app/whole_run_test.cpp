// The whole demonstration, frame by frame, against frame_hashes.txt.
//
// frame_hashes.txt is a regression record, not a reference: it holds what the
// renderer drew when it was made, so that no change alters a frame unnoticed.
// When a change is meant to alter frames, regenerate it with
//   MARSHOOK_UPDATE_HASHES=1 build/tests/marshook_tests --gtest_filter='WholeRun*'
// and give the reason in the commit message; never regenerate it to silence
// a failure that is not understood.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_run.h"
#include "support/vector_targets.h"

namespace marshook::testing {
namespace {

// Enough of phase 3 to cover several turns' worth of its frames' changes.
constexpr int64_t kPhase3Frames = 60;
constexpr int64_t kRunFrames = kPhase3Start + kPhase3Frames;
constexpr const char* kHashFile = MARSHOOK_TEST_DIR "/app/frame_hashes.txt";

const char* phaseName(int64_t frame) {
  if (frame < kLetterPhaseFrames) return "phase 1";
  return frame < kPhase3Start ? "phase 2" : "phase 3";
}

// Lines "frame hash", hash in hexadecimal; '#' starts a comment line.
bool readHashes(std::vector<uint64_t>& hashes, std::string& error) {
  std::ifstream file(kHashFile);
  if (!file) {
    error = std::string(kHashFile) + ": cannot open";
    return false;
  }
  std::string line;
  for (int lineNumber = 1; std::getline(file, line); ++lineNumber) {
    if (line.empty() || line[0] == '#') continue;
    unsigned long long frame = 0, hash = 0;
    char tail = 0;
    if (std::sscanf(line.c_str(), "%llu %llx %c", &frame, &hash, &tail) != 2 ||
        frame != hashes.size()) {
      error = std::string(kHashFile) + ":" + std::to_string(lineNumber) +
              ": expected \"" + std::to_string(hashes.size()) + " <hex hash>\"";
      return false;
    }
    hashes.push_back(hash);
  }
  return true;
}

void writeHashes(const std::vector<uint64_t>& hashes) {
  std::ofstream file(kHashFile);
  file << "# Whole-run frame hashes: 64-bit FNV-1a of each shown frame's 64000 colour\n"
          "# indices followed by the DAC's 768 6-bit values, for phase 1 (52 frames),\n"
          "# phase 2 (250) and the first "
       << kPhase3Frames
       << " frames of phase 3.\n"
          "# A regression record: regenerate it (MARSHOOK_UPDATE_HASHES=1) only for a\n"
          "# change meant to alter frames, with the reason in the commit message.\n";
  char line[64];
  for (size_t i = 0; i < hashes.size(); ++i) {
    std::snprintf(line, sizeof line, "%zu %016" PRIx64 "\n", i, hashes[i]);
    file << line;
  }
  ASSERT_TRUE(file.flush()) << kHashFile << ": cannot write";
}

using WholeRunTest = DemoRunTest;

TEST_F(WholeRunTest, EveryFrameMatchesTheRecord) {
  play(kRunFrames);
  ASSERT_EQ(frames_.size(), static_cast<size_t>(kRunFrames));
  std::vector<uint64_t> hashes;
  for (const ShownFrame& frame : frames_) hashes.push_back(frame.hash);

  const char* update = std::getenv("MARSHOOK_UPDATE_HASHES");
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    writeHashes(hashes);
    GTEST_SKIP() << kHashFile << " rewritten from this run";
  }

  std::vector<uint64_t> recorded;
  std::string error;
  ASSERT_TRUE(readHashes(recorded, error)) << error;
  ASSERT_EQ(recorded.size(), hashes.size()) << kHashFile << " holds another number of frames";
  int reported = 0;
  int differing = 0;
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (hashes[i] == recorded[i]) continue;
    ++differing;
    if (reported++ < 8) {
      ADD_FAILURE() << "frame " << i << " (" << phaseName(static_cast<int64_t>(i))
                    << ") differs from the record";
    }
  }
  EXPECT_EQ(differing, 0) << "frames that differ from " << kHashFile;
}

// The same record whatever instruction set the row kernels run in.
TEST_F(WholeRunTest, EveryRowKernelTargetDrawsTheRecord) {
  std::vector<uint64_t> recorded;
  std::string error;
  ASSERT_TRUE(readHashes(recorded, error)) << error;
  for (const KernelTarget& target : kernelTargets()) {
    const ForcedTarget forced(target.target);
    backend_ = platform::HeadlessBackend();  // a fresh back end: frames counted from 0
    play(kRunFrames);
    ASSERT_EQ(frames_.size(), recorded.size()) << target.name;
    int differing = 0;
    for (size_t i = 0; i < recorded.size(); ++i) differing += frames_[i].hash != recorded[i];
    EXPECT_EQ(differing, 0) << target.name << ": frames that differ from " << kHashFile;
  }
}

}  // namespace
}  // namespace marshook::testing
