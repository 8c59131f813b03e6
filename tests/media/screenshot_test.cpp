// The player's screenshots (F12): the next free name, and a folder that
// cannot take one named in the message rather than the hidden file the
// picture is first written to.

#include "media/screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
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
    std::string failure;
    EXPECT_EQ(saveScreenshot(c.folder.string(), frame.data(), platform::Dac(), &failure), "");
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure + "\n", message) << "the caller gets the line to show";
    EXPECT_EQ(message.rfind(c.folder.string() + ": cannot save the screenshot: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(message.find(".part"), std::string::npos) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
  EXPECT_EQ(entriesIn(scratch), 1u);  // the file alone, untouched
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a folder");
}

// HOME and XDG_CONFIG_HOME pointed at a scratch home for one test, so that
// nothing is made in the real one; put back after.
class ScratchHome {
 public:
  explicit ScratchHome(const fs::path& home) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  }
  ~ScratchHome() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool haveXdgUserDir() { return std::system("command -v xdg-user-dir >/dev/null 2>&1") == 0; }

TEST(Screenshot, WithNoFolderGivenAMarshookFolderInThePicturesFolder) {
  const fs::path scratch = testing::testFolder();
  const std::string fallback = (scratch / "started-here").string();
  struct Case {
    const char* what;
    const char* userDirs;  // the user's ~/.config/user-dirs.dirs; null: none
    const char* expected;  // under the home; null: the fallback
    bool needsXdgUserDir;
  };
  const Case cases[] = {
      {"no folders set", nullptr, "Pictures/marshook", false},
      {"a pictures folder of its own", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "Bilder/marshook", true},
      {"the home itself, which is no pictures folder", "XDG_PICTURES_DIR=\"$HOME/\"\n", "Pictures/marshook",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsXdgUserDir && !haveXdgUserDir()) continue;
    // xdg-user-dir reads a config path with a space in it wrongly: none here.
    std::string name = c.what;
    std::replace(name.begin(), name.end(), ' ', '-');
    const fs::path home = scratch / name;
    fs::create_directories(home / ".config");
    if (c.userDirs != nullptr) std::ofstream(home / ".config" / "user-dirs.dirs") << c.userDirs;
    const ScratchHome scratchHome(home);
    const std::string folder = defaultScreenshotFolder(fallback);
    EXPECT_EQ(folder, (home / c.expected).string());
    EXPECT_TRUE(fs::is_directory(folder)) << "made when needed";
    EXPECT_EQ(defaultScreenshotFolder(fallback), folder) << "and found again";
  }

  // No home, or one where nothing can be made: the folder it was started in.
  const fs::path notAFolder = scratch / "a-file";
  std::ofstream(notAFolder) << "not a folder";
  for (const fs::path& home : {notAFolder, fs::path("relative/home")}) {
    SCOPED_TRACE(home.string());
    const ScratchHome scratchHome(home);
    EXPECT_EQ(defaultScreenshotFolder(fallback), fallback);
  }
  EXPECT_FALSE(fs::exists("relative")) << "nothing made from a relative home";
}

}  // namespace
}  // namespace marshook::media
