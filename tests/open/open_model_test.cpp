// Opening a model path as the user gives it, with a stand-in importer (a
// shell script) that says what it was asked and can fail or hang on cue.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "open/open_model.h"

namespace marshook::open {
namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the contents are on file
// before the caller goes on, for instance to run the script. Existing contents are replaced.
void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Counts direct entries, files and folders alike. A missing folder counts as 0, so "nothing was
// kept" holds whether or not the folder was ever made; the error_code form avoids an exception
// there.
size_t entries(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class OpenModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side apart. The path has to be taken
    // before TMPDIR is changed below, because temp_directory_path reads that variable.
    root_ = fs::temp_directory_path() / ("marshook_open_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    // The imports' own folders go here, so that a test sees what is left.
    oldTmp_ = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    options_.program = "test";
    options_.importer = (root_ / "marshook-import").string();
    options_.cacheFolder = (root_ / "cache" / "marshook").string();
    setImporter("1.0", "copy");
    writeFile(root_ / "mesh.obj", "a mesh\n");
  }
  void TearDown() override {
    // An empty saved value stands for a variable that was not set, so it is removed again. Without
    // this the next SetUp would build its root inside the deleted one.
    if (oldTmp_.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", oldTmp_.c_str(), 1);
    fs::remove_all(root_);
  }

  // The stand-in: logs each import, then copies the demo's tour.3d1 (copy),
  // fails with a line (fail), or interrupts its parent as Ctrl+C would
  // and waits (hang).
  void setImporter(const std::string& version, const std::string& behaviour) {
    // The script gets the mesh as its first argument and the file to write as its second. Asked
    // for --version it answers and exits before the log line, so the log counts imports only. In
    // the hang case, exec turns the shell into sleep under the same process id, so ending that one
    // process ends the wait.
    const fs::path script = root_ / "marshook-import";
    writeFile(script, "#!/bin/sh\n"
                      "if [ \"$1\" = --version ]; then echo 'marshook-import (marshook) " + version + "'; exit 0; fi\n"
                      "echo \"$1\" >>'" + (root_ / "log").string() + "'\n"
                      "case " + behaviour + " in\n"
                      "  copy) cp '" MARSHOOK_DATA_DIR "/tour.3d1' \"$2\" ;;\n"
                      "  fail) echo \"$1: no faces in it\" >&2; exit 1 ;;\n"
                      "  hang) echo partial >\"$2\"; kill -INT $PPID; exec sleep 30 ;;\n"
                      "esac\n");
    // A newly written file is not executable, and the importer is started as a program.
    fs::permissions(script, fs::perms::owner_all);
  }
  fs::path root_;
  std::string oldTmp_;
  OpenOptions options_;
};

TEST_F(OpenModelTest, AMeshIsImportedOnceAndThenTakenFromTheCacheUntilItOrTheImporterChanges) {
  const std::string mesh = (root_ / "mesh.obj").string();
  testing::internal::CaptureStderr();
  const ModelFile first = modelFileFor(mesh, options_);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(first.status, OpenStatus::Opened);
  EXPECT_EQ(fs::path(first.path).parent_path(), fs::path(options_.cacheFolder));
  // rfind with position 0 tests for a prefix: the cached name starts with the mesh's own name.
  EXPECT_EQ(fs::path(first.path).filename().string().rfind("mesh-", 0), 0u) << first.path;
  EXPECT_EQ(readFile(first.path), readFile(fs::path(MARSHOOK_DATA_DIR) / "tour.3d1"));
  EXPECT_EQ(said, "test: " + mesh + ": imported into the cache: " + first.path + "\n");
  // A successful import leaves no working folder behind in TMPDIR.
  EXPECT_EQ(entries(root_ / "tmp"), 0u);

  testing::internal::CaptureStderr();
  const ModelFile again = modelFileFor(mesh, options_);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("taken from the cache: " + first.path), std::string::npos);
  EXPECT_EQ(again.path, first.path);
  EXPECT_EQ(readFile(root_ / "log"), mesh + "\n");  // one import only

  // Other bytes, or another importer, another key.
  writeFile(root_ / "mesh.obj", "another mesh\n");
  testing::internal::CaptureStderr();
  // Only the mesh's bytes differ here; for the next call only the importer's version does. Each
  // change alone has to lead to a new path.
  const ModelFile changed = modelFileFor(mesh, options_);
  setImporter("1.1", "copy");
  const ModelFile newer = modelFileFor(mesh, options_);
  testing::internal::GetCapturedStderr();
  EXPECT_NE(changed.path, first.path);
  EXPECT_NE(newer.path, changed.path);
  // Three keys, three files: older models stay in the cache, and nothing else is left beside them.
  EXPECT_EQ(entries(options_.cacheFolder), 3u);
}

TEST_F(OpenModelTest, AModelFileIsReadAsItIsAndNothingToDrawIsAFailure) {
  const ModelFile file = modelFileFor("tour.3d1", options_);
  EXPECT_EQ(file.status, OpenStatus::Opened);
  // A relative name comes back joined to the current folder.
  EXPECT_EQ(file.path, (fs::current_path() / "tour.3d1").string());
  // No log means that no import was run.
  EXPECT_FALSE(fs::exists(root_ / "log"));

  const OpenedModel opened = openModel(MARSHOOK_DATA_DIR "/tour.3d1", options_);
  // Fatal, because the next line follows the model pointer.
  ASSERT_EQ(opened.status, OpenStatus::Opened);
  EXPECT_GT(opened.model->objectCount, 0);

  writeFile(root_ / "bad.3D1", "junk\n");
  testing::internal::CaptureStderr();
  const OpenedModel bad = openModel((root_ / "bad.3D1").string(), options_);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("expected the object count"), std::string::npos);
  EXPECT_EQ(bad.status, OpenStatus::Failed);
  EXPECT_EQ(bad.model, nullptr);
  EXPECT_EQ(exitStatusOf(bad.status), 1);
}

TEST_F(OpenModelTest, AFailedImportSaysTheImportersLineAndLeavesNothing) {
  setImporter("1.0", "fail");
  const std::string mesh = (root_ / "mesh.obj").string();
  testing::internal::CaptureStderr();
  const OpenedModel opened = openModel(mesh, options_);
  // The importer's own line is passed on as it is, with no prefix and nothing added.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), mesh + ": no faces in it\n");
  EXPECT_EQ(opened.status, OpenStatus::Failed);
  EXPECT_EQ(entries(root_ / "tmp"), 0u);
  EXPECT_EQ(entries(options_.cacheFolder), 0u);

  testing::internal::CaptureStderr();
  // A mesh that does not exist is reported as unreadable, with the system's reason.
  EXPECT_EQ(modelFileFor((root_ / "missing.obj").string(), options_).status, OpenStatus::Failed);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.obj: cannot read: No such file"), std::string::npos);
}

TEST_F(OpenModelTest, InterruptedTheImporterIsEndedAndNoTemporaryStays) {
  setImporter("1.0", "hang");
  testing::internal::CaptureStderr();
  const ModelFile file = modelFileFor((root_ / "mesh.obj").string(), options_);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("interrupted during the import; nothing kept"),
            std::string::npos);
  EXPECT_EQ(file.status, OpenStatus::Interrupted);
  // 130 is the shell convention for a program ended by SIGINT: 128 plus signal number 2.
  EXPECT_EQ(exitStatusOf(file.status), 130);
  EXPECT_EQ(entries(root_ / "tmp"), 0u);
  EXPECT_EQ(entries(options_.cacheFolder), 0u);
}

TEST_F(OpenModelTest, ACacheThatCannotBeWrittenGivesAModelForThisRunOnly) {
  // A file where the cache's folder should be: no folder can be made there.
  fs::create_directories(root_ / "cache");
  writeFile(root_ / "cache" / "marshook", "");
  testing::internal::CaptureStderr();
  const ModelFile file = modelFileFor((root_ / "mesh.obj").string(), options_);
  const std::string said = testing::internal::GetCapturedStderr();
  // A cache that fails is not a failed open: the import still gives a usable model.
  ASSERT_EQ(file.status, OpenStatus::Opened);
  EXPECT_NE(said.find("cannot be written (Not a directory); imported into " + file.path + " for this run only"),
            std::string::npos)
      << said;
  // The model lies in a folder of its own inside TMPDIR, hence two steps up to "tmp". It must
  // still be there after the call, since the caller has yet to read it.
  EXPECT_EQ(fs::path(file.path).parent_path().parent_path(), root_ / "tmp");
  EXPECT_EQ(readFile(file.path), readFile(fs::path(MARSHOOK_DATA_DIR) / "tour.3d1"));
}

}  // namespace
}  // namespace marshook::open
