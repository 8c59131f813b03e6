// Outputs that take their name only when whole, and the ones that cannot.

#include "media/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/scratch_folder.h"

namespace marshook::media {
namespace {

namespace fs = std::filesystem;

using testing::freshFolder;

// Reads to the end of the file, which on a FIFO means until the writer has closed it. A file that
// cannot be opened reads as empty, so absence has to be tested separately.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Sorted, as a directory is listed in no fixed order and the lists are compared whole. Hidden
// names are included, which is how a leftover temporary file would show.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// What the folder holds after each way of ending a file that was written
// "new", over a name that is free, an old file, or a link to an old file.
TEST(OutputFile, AFileTakesItsNameOnlyWhenCommitted) {
  enum class Before { kNothing, kOldFile, kLinkToOldFile };
  struct Case {
    const char* what;
    Before before;
    bool commit;
    const char* expected;  // the name's contents afterwards; null: absent
  };
  const Case cases[] = {
      {"new name, committed", Before::kNothing, true, "new"},
      {"new name, abandoned", Before::kNothing, false, nullptr},
      {"old file, committed", Before::kOldFile, true, "new"},
      {"old file, abandoned", Before::kOldFile, false, "old"},
      {"link, committed", Before::kLinkToOldFile, true, "new"},
      {"link, abandoned", Before::kLinkToOldFile, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = freshFolder();
    const fs::path path = dir / "out.bin";
    const fs::path target = dir / "target.bin";
    // The stream is a temporary, closed at the end of the statement, so the old bytes are on disk
    // before the output opens.
    if (c.before == Before::kOldFile) std::ofstream(path) << "old";
    if (c.before == Before::kLinkToOldFile) {
      std::ofstream(target) << "old";
      // The relative target is resolved from the link's own folder, so it finds target.bin beside
      // it.
      fs::create_symlink("target.bin", path);
    }
    const auto namesBefore = namesIn(dir);
    {
      // The inner scope ends the output's life before the folder is examined, so whatever its
      // destructor does is covered as well.
      OutputFile out;
      ASSERT_TRUE(out.open(path.string())) << out.reason();
      EXPECT_FALSE(out.direct());
      ASSERT_TRUE(out.write("ne", 2));
      ASSERT_TRUE(out.write("w", 1));
      // Meanwhile the name still shows what was there before, and the new
      // bytes are in a hidden file of their own.
      EXPECT_EQ(fs::exists(path), c.before != Before::kNothing);
      EXPECT_EQ(namesIn(dir).size(), namesBefore.size() + 1);
      if (c.commit) {
        ASSERT_TRUE(out.commit()) << out.reason();
      } else {
        out.abandon();
      }
    }
    auto namesAfter = namesBefore;
    // Only a commit to a free name adds an entry. The list was empty in that case, so it stays
    // sorted.
    if (c.before == Before::kNothing && c.commit) namesAfter.push_back("out.bin");
    EXPECT_EQ(namesIn(dir), namesAfter);  // no temporary left either way
    if (c.expected == nullptr) {
      EXPECT_FALSE(fs::exists(path));
    } else {
      EXPECT_EQ(contents(path), c.expected);
    }
    if (c.before == Before::kLinkToOldFile) {
      // The link itself survives and the contents are read through it, so after a commit it is the
      // file it points to that holds the new bytes.
      EXPECT_TRUE(fs::is_symlink(path));
    }
  }
}

TEST(OutputFile, AReplacedFileKeepsItsModeAndANewOneGetsTheUsualOne) {
  const fs::path dir = freshFolder();
  const fs::path old = dir / "old.bin";
  std::ofstream(old) << "old";
  // 0640 is neither the 0600 of a fresh temporary file nor the 0644 that a umask of 022 gives, so
  // only a copied mode passes.
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  OutputFile replaced;
  ASSERT_TRUE(replaced.open(old.string()));
  ASSERT_TRUE(replaced.commit());
  struct stat status {};
  ASSERT_EQ(stat(old.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // The umask can be read only by setting it, so the second call puts the old one back at once.
  const mode_t mask = umask(022);
  umask(mask);
  const fs::path fresh = dir / "new.bin";
  OutputFile created;
  ASSERT_TRUE(created.open(fresh.string()));
  ASSERT_TRUE(created.commit());
  ASSERT_EQ(stat(fresh.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);  // not mkstemp's private 0600
}

TEST(OutputFile, WhatCannotBeOpenedSaysWhy) {
  const fs::path dir = freshFolder();
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {dir.string(), "Is a directory"},
      {(dir / "missing" / "out.bin").string(), "No such file or directory"},
      {"/proc/version/out.bin", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFile out;
    EXPECT_FALSE(out.open(c.path));
    // The reason is the system's text alone, without the path.
    EXPECT_EQ(out.reason(), c.reason);
    // After a failed open the object stays usable but refuses both calls.
    EXPECT_FALSE(out.write("x", 1));
    EXPECT_FALSE(out.commit());
  }
  // The missing folder was not created on the way, and no temporary file was left here.
  EXPECT_TRUE(namesIn(dir).empty());
}

TEST(OutputFile, DevicesAreWrittenInPlaceAndTheirErrorsReported) {
  struct Case {
    const char* path;
    bool commits;
    const char* reason;
  };
  const Case cases[] = {
      {"/dev/null", true, ""},
      {"/dev/full", false, "No space left on device"},
  };
  const auto devBefore = namesIn("/dev");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFile out;
    ASSERT_TRUE(out.open(c.path)) << out.reason();
    EXPECT_TRUE(out.direct());
    std::vector<char> bytes(100000, 'x');  // more than stdio holds back
    const bool wrote = out.write(bytes.data(), bytes.size());
    // A full device may fail while writing or only when the buffered rest is flushed at the
    // commit; either counts. If the write fails, the commit is skipped and the reason must already
    // be set.
    const bool committed = wrote && out.commit();
    EXPECT_EQ(committed, c.commits);
    EXPECT_EQ(out.reason(), c.reason);
    EXPECT_TRUE(fs::is_character_file(c.path));
  }
  EXPECT_EQ(namesIn("/dev"), devBefore);  // nothing temporary made there
}

TEST(OutputFile, AFifoIsWrittenInPlaceAndCannotSeek) {
  const fs::path dir = freshFolder();
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing waits until someone opens it for reading, so the reader needs a
  // thread of its own, started first.
  std::thread reader([&] { received = contents(fifo); });
  OutputFile out;
  ASSERT_TRUE(out.open(fifo.string())) << out.reason();
  EXPECT_TRUE(out.direct());
  EXPECT_FALSE(out.seekable());
  EXPECT_TRUE(out.write("through", 7));
  // The reader stops only at the end of the data, so the join below relies on the commit closing
  // the FIFO.
  EXPECT_TRUE(out.commit()) << out.reason();
  reader.join();
  EXPECT_EQ(received, "through");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"pipe"});
}

TEST(OutputFile, SeeksWithinWhatItWrote) {
  const fs::path dir = freshFolder();
  OutputFile out;
  ASSERT_TRUE(out.open((dir / "sized.bin").string()));
  ASSERT_TRUE(out.seekable());
  ASSERT_TRUE(out.write("0000abcd", 8));
  // The size counts the bytes written so far, before any commit.
  EXPECT_EQ(out.size(), 8);
  EXPECT_EQ(out.seek(0, SEEK_SET), 0);
  ASSERT_TRUE(out.write("8", 1));
  // Rewriting the first byte replaces it without adding to the length, so the end is still at 8.
  EXPECT_EQ(out.seek(0, SEEK_END), 8);
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(contents(dir / "sized.bin"), "8000abcd");
}

}  // namespace
}  // namespace marshook::media
