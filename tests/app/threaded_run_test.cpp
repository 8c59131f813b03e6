// The whole demonstration drawn by several threads shows, frame for frame,
// what one thread shows.

#include <gtest/gtest.h>

#include <vector>

#include "app/demo_run.h"
#include "geometry/worker_pool.h"

namespace marshook::testing {
namespace {

// Phases 1 and 2 whole and the start of phase 3; a shorter run of phase 2
// under the sanitizers.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kRunFrames = kLetterPhaseFrames + 60;
#else
constexpr int64_t kRunFrames = kPhase3Start + 40;
#endif

class ThreadedRunTest : public DemoRunTest {
 protected:
  void TearDown() override {
    setFrameThreads(1);
    DemoRunTest::TearDown();
  }

  std::vector<uint64_t> hashesAt(int32_t threads) {
    setFrameThreads(threads);
    // The back end counts frames over every run.
    play(backend_.framesPresented() + kRunFrames);
    std::vector<uint64_t> hashes;
    for (const ShownFrame& frame : frames_) hashes.push_back(frame.hash);
    return hashes;
  }
};

TEST_F(ThreadedRunTest, EveryThreadCountShowsTheSameFrames) {
  const std::vector<uint64_t> single = hashesAt(1);
  ASSERT_EQ(single.size(), static_cast<size_t>(kRunFrames));
  for (const int32_t threads : {2, 3, 4, 8}) {
    const std::vector<uint64_t> hashes = hashesAt(threads);
    ASSERT_EQ(hashes.size(), single.size()) << threads << " threads";
    int differing = 0;
    for (size_t i = 0; i < hashes.size(); ++i) {
      if (hashes[i] != single[i] && differing++ < 4) {
        ADD_FAILURE() << "frame " << i << " differs at " << threads << " threads";
      }
    }
    EXPECT_EQ(differing, 0) << threads << " threads";
  }
}

}  // namespace
}  // namespace marshook::testing
