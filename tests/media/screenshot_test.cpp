// The player's screenshots (F12): the next free name, and a folder that
// cannot take one named in the message rather than the hidden file the
// picture is first written to.

#include "media/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/surface.h"
#include "media/scratch_folder.h"

namespace marshook::media {
namespace {

namespace fs = std::filesystem;

size_t entriesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(Screenshot, EachSaveTakesTheNextNameAndLeavesNothingElse) {
  const fs::path folder = testing::testFolder();
  const std::vector<uint8_t> frame(kFrameBytes, 7);
  EXPECT_EQ(saveScreenshot(folder.string(), frame.data(), platform::Dac()), "marshook_0001.png");
  EXPECT_EQ(saveScreenshot(folder.string(), frame.data(), platform::Dac()), "marshook_0002.png");
  EXPECT_EQ(entriesIn(folder), 2u);
}

TEST(Screenshot, AFolderThatCannotTakeItIsNamedWithTheReason) {
  const fs::path scratch = testing::testFolder();
  const fs::path file = scratch / "a-file";
  std::ofstream(file) << "not a folder";
  const std::vector<uint8_t> frame(kFrameBytes, 7);
  struct Case {
    fs::path folder;
    const char* reason;
  };
  for (const Case& c : {Case{scratch / "missing", "No such file or directory"}, Case{file, "Not a directory"}}) {
    SCOPED_TRACE(c.folder.string());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(saveScreenshot(c.folder.string(), frame.data(), platform::Dac()), "");
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(message.rfind(c.folder.string() + ": cannot save the screenshot: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(message.find(".part"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
  EXPECT_EQ(entriesIn(scratch), 1u);  // the file alone, untouched
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a folder");
}

}  // namespace
}  // namespace marshook::media
