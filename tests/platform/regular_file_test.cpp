#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "model/model.h"
#include "support/headless_display.h"

namespace marshook {
namespace {

using namespace std::chrono_literals;

// Runs `load` while a guard stands by. Should the load still be busy after
// a few seconds (a reader waiting for a FIFO's writer), the guard opens the
// FIFO for writing and closes it, so that the reader sees an empty file and
// the test fails instead of hanging. True when the load needed no help.
bool finishesUnaided(const std::string& fifo, const std::function<void()>& load) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool rescued = false;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, 5s, [&] { return done; })) return;
    rescued = true;
    // Without a reader yet the open fails at once (ENXIO); try again.
    while (!done) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      finished.wait_for(lock, 100ms, [&] { return done; });
    }
  });
  load();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_one();
  guard.join();
  return !rescued;
}

enum class Reader { kModel, kPalette, kTextPalette };

const char* describe(Reader reader) {
  switch (reader) {
    case Reader::kModel: return "model";
    case Reader::kPalette: return "palette";
    case Reader::kTextPalette: return "text palette";
  }
  return "?";
}

using InputFileTest = testing::HeadlessDisplayTest;

// Every reader refuses what is not a regular file before reading from it
// (a FIFO would keep it waiting for a writer, a device such as /dev/zero
// would feed it endless bytes; /dev/null stands for the devices here, as a
// reader that wrongly takes it stops at once) and takes a file that fails
// while being read for one that cannot be opened: one line naming the file
// and the reason, nothing loaded, the colours unchanged.
TEST_F(InputFileTest, ReadersRefuseWhatIsNotARegularFileAndKeepTheirState) {
  // Made afresh: the scratch folder outlives the run.
  const std::string fifo = testing::scratchPath("fifo");
  const std::string linkToFifo = testing::scratchPath("link-to-fifo");
  const std::string folder = testing::scratchPath("folder.pal");
  for (const std::string& path : {fifo, linkToFifo, folder}) std::filesystem::remove_all(path);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::filesystem::create_symlink(fifo, linkToFifo);
  std::filesystem::create_directory(folder);
  // A regular file whose first read fails: offset 0 of this process's
  // memory is never mapped.
  const bool haveUnreadable = access("/proc/self/mem", R_OK) == 0;

  struct Case {
    std::string path;
    const char* verb;  // "open" or "read"
    const char* reason;
  };
  const Case cases[] = {
      {fifo, "open", "Is a FIFO, not a regular file"},
      {linkToFifo, "open", "Is a FIFO, not a regular file"},
      {folder, "open", "Is a directory"},
      {"/dev/null", "open", "Is a character device, not a regular file"},
      {"/proc/self/mem", "read", "Input/output error"},
  };
  for (const Case& c : cases) {
    if (c.path == "/proc/self/mem" && !haveUnreadable) {
      std::printf("skipping the read error: /proc/self/mem cannot be opened here\n");
      continue;
    }
    for (Reader reader : {Reader::kModel, Reader::kPalette, Reader::kTextPalette}) {
      SCOPED_TRACE(std::string(describe(reader)) + " from " + c.path);
      // Colours and a text palette buffer that no reader has made.
      uint8_t table[kPaletteBytes];
      for (int i = 0; i < kPaletteBytes; ++i) table[i] = static_cast<uint8_t>(i * 7);
      display->setPalette(table);
      for (int i = 0; i < kPaletteBytes; ++i) display->palette[i] = static_cast<uint8_t>(i * 5);
      uint8_t colours[256][3], palette[kPaletteBytes];
      std::memcpy(colours, platform::dac().colours(), sizeof colours);
      std::memcpy(palette, display->palette, sizeof palette);
      const std::string consoleBefore = consoleText();

      ::testing::internal::CaptureStderr();
      int32_t objectCount = -1;
      const bool unaided = finishesUnaided(fifo, [&] {
        switch (reader) {
          case Reader::kModel: objectCount = Model(c.path.c_str()).objectCount; break;
          case Reader::kPalette: display->loadPalette(c.path.c_str()); break;
          case Reader::kTextPalette: display->loadTextPalette(c.path.c_str()); break;
        }
      });
      const std::string errors = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(unaided) << "the reader waited for a writer";

      EXPECT_EQ(errors, c.path + ": cannot " + c.verb + " " + describe(reader) +
                            " file: " + c.reason + "\n");
      if (reader == Reader::kModel) {
        EXPECT_EQ(objectCount, 0);
      }
      EXPECT_EQ(std::memcmp(colours, platform::dac().colours(), sizeof colours), 0);
      EXPECT_EQ(std::memcmp(palette, display->palette, sizeof palette), 0);
      // The binary palette's own message comes first, as for a missing file.
      const std::string console = consoleText().substr(consoleBefore.size());
      EXPECT_EQ(console, reader == Reader::kPalette ? "PalData ...load error !!!!!!!!!!!!" : "");
    }
  }
}

// A link to a regular file is a regular file.
TEST_F(InputFileTest, ALinkToARegularFileIsRead) {
  const std::string target = testing::writeScratchFile("p.pal", std::string(768, '\xFF'));
  const std::string link = testing::scratchPath("link.pal");
  std::filesystem::remove(link);
  std::filesystem::create_symlink(target, link);
  ::testing::internal::CaptureStderr();
  display->loadPalette(link.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(platform::dac().colours()[255][2], 63);
  std::string reason;
  std::FILE* file = platform::openRegularFile(link.c_str(), reason);
  ASSERT_NE(file, nullptr) << reason;
  // Opened without blocking, but read as any file is.
  EXPECT_EQ(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
  std::fclose(file);
}

}  // namespace
}  // namespace marshook
