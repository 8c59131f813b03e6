/*
 * Runs the data folder search against a scratch tree on disk and checks both the folder it picks
 * and the list of folders it tried. The fixture builds the tree with its data folders empty, touch
 * adds the files a case needs, and search fills a DataSearch with the tree's paths. The last test
 * needs no tree: it checks how command line paths are resolved against the current folder.
 */
#include "cli/data_folder.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace marshook::cli {
namespace {

namespace fs = std::filesystem;
using Source = DataFolder::Source;

// A scratch tree: a current folder, an installed copy (prefix/bin/marshook
// beside prefix/share/marshook), a build tree and its source tree.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at once apart; within one process the path
    // repeats, so the tree is removed first.
    root_ = fs::temp_directory_path() / "marshook_tests" / ("DataFolderTest." + std::to_string(getpid()));
    fs::remove_all(root_);
    // The data folders exist but stay empty, so the cases that expect Source::None also show that
    // a folder's mere existence is not enough.
    for (const char* dir : {"current", "prefix/bin", "prefix/share/marshook", "build/bin", "source/data"}) {
      fs::create_directories(root_ / dir);
    }
    touch("prefix/bin/marshook");
    touch("build/bin/marshook");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The parent folder must exist already, as ofstream creates none.
  void touch(const std::string& path) { std::ofstream(root_ / path) << "x"; }

  std::string at(const std::string& path) const { return (root_ / path).string(); }

  // Both trees are always filled in; only the executable's place differs, and that alone decides
  // whether source/data is considered.
  DataSearch search(bool fromBuildTree) const {
    DataSearch s;
    s.currentFolder = at("current");
    s.executable = at(fromBuildTree ? "build/bin/marshook" : "prefix/bin/marshook");
    s.buildTree = at("build");
    s.sourceTree = at("source");
    return s;
  }

  fs::path root_;
};

TEST_F(DataFolderTest, TheFirstFolderInOrderThatHoldsAnyOfTheFilesIsTheOne) {
  struct Case {
    const char* what;
    std::string option;
    std::vector<std::string> files;  // made before the search
    bool fromBuildTree;
    Source source;
    std::string path;  // relative to the scratch root, or the option as given
  };
  const Case cases[] = {
      {"--data wins over all", "elsewhere", {"current/m.3d1", "prefix/share/marshook/m.3d1"}, false, Source::Option,
       "elsewhere"},
      {"--data even where nothing is", "/no/such/folder", {}, false, Source::Option, "/no/such/folder"},
      {"one file makes the current folder the one", "", {"current/bluep.pal", "prefix/share/marshook/m.3d1"}, false,
       Source::CurrentFolder, "current"},
      {"a model of one's own is no demo file", "", {"current/mine.3d1", "prefix/share/marshook/tour.3d1"}, false,
       Source::Installed, "prefix/share/marshook"},
      {"installed beside the executable", "", {"prefix/share/marshook/tour.3d1"}, false, Source::Installed,
       "prefix/share/marshook"},
      {"the build tree's source data", "", {"source/data/k.3d1"}, true, Source::BuildTree, "source/data"},
      {"the source data only serves a program in its build tree", "", {"source/data/k.3d1"}, false, Source::None,
       "current"},
      {"none anywhere: the current folder", "", {}, true, Source::None, "current"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's files: the first case's current/m.3d1 would otherwise make the
    // current folder win in the later cases without an option.
    SetUp();
    for (const std::string& file : c.files) touch(file);
    DataSearch s = search(c.fromBuildTree);
    s.dataOption = c.option;
    const DataFolder found = findDataFolder(s);
    EXPECT_EQ(found.source, c.source) << c.what;
    // An option is expected back as given, so "elsewhere" stays relative; only without one is the
    // path column joined to the scratch root.
    EXPECT_EQ(fs::path(found.path), c.option.empty() ? fs::path(at(c.path)) : fs::path(c.option)) << c.what;
  }
}

TEST_F(DataFolderTest, NoneSaysEveryFolderItTried) {
  const DataFolder fromInstall = findDataFolder(search(false));
  EXPECT_EQ(fromInstall.looked, (std::vector<std::string>{at("current"), at("prefix/share/marshook")}));
  const DataFolder fromBuild = findDataFolder(search(true));
  // The installed place is worked out from the executable, build/bin giving build/share/marshook,
  // and is listed though it was never created.
  EXPECT_EQ(fromBuild.looked, (std::vector<std::string>{at("current"), at("build/share/marshook"), at("source/data")}));

  // An executable reached through a link finds the data beside the real one.
  fs::create_directories(root_ / "links");
  // Taken from the link itself, the installed folder would be share/marshook under the root, which
  // does not exist.
  fs::create_symlink(at("prefix/bin/marshook"), root_ / "links" / "marshook");
  touch("prefix/share/marshook/a.3d1");
  DataSearch linked = search(false);
  linked.executable = at("links/marshook");
  EXPECT_EQ(findDataFolder(linked).source, Source::Installed);
}

TEST(StartFolderTest, CommandLinePathsAreMadeAbsoluteFromWhereTheProgramStarted) {
  const fs::path here = fs::current_path();
  EXPECT_EQ(fromStartFolder("shots"), (here / "shots").string());
  // The test makes no folder "a"; "a/.." has to cancel out in the path's text.
  EXPECT_EQ(fromStartFolder("./a/../model.3d1"), (here / "model.3d1").string());
  EXPECT_EQ(fromStartFolder("/abs/x.gif"), "/abs/x.gif");
  EXPECT_EQ(fromStartFolder("-"), "-");
  EXPECT_EQ(fromStartFolder(""), "");
}

}  // namespace
}  // namespace marshook::cli
