// Nothing the user owns is lost, and no output lies: the recorder and the
// importer run as a shell runs them, against inputs named as outputs, two
// outputs on one file, write-protected files, closed descriptors, pipes
// that stop reading, signals from timeout and a closed terminal, a working
// folder that is gone and one deeper than PATH_MAX. One table per kind;
// each row a command line and what must hold after it.

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "media/decoded_video.h"
#include "media/gif_frames.h"
#include "media/scratch_folder.h"
#include "record/outputs.h"

namespace marshook::testing {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Ran {
  int status = -1;     // the exit status, or 128 + the signal that ended it
  std::string err;     // standard error
  long maxResidentKb = 0;
};

// Runs `script` with bash in `folder`; REC, IMP, DATA (the folder's own copy
// of the demo's data, d/), SAMPLES and AS (the prefix that runs a program
// as a user other than root, or nothing) are in its environment. Standard
// output goes to out.bin unless the script says otherwise.
Ran sh(const fs::path& folder, const std::string& script) {
  const fs::path errPath = folder / "stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open((folder / "out.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
    setenv("REC", MARSHOOK_RECORD, 1);
    setenv("IMP", MARSHOOK_IMPORT_PROGRAM, 1);
    setenv("DATA", (folder / "d").c_str(), 1);
    setenv("SAMPLES", MARSHOOK_SAMPLES_DIR, 1);
#ifdef MARSHOOK_BENCH_PROGRAM
    setenv("BENCH", MARSHOOK_BENCH_PROGRAM, 1);
#endif
    setenv("AS", getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "", 1);
    execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Ran r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      r.maxResidentKb = usage.ru_maxrss;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.err = contents(errPath);
  fs::remove(errPath);
  return r;
}

// A row's own folder, with the demo's data in d/.
fs::path rowFolder(const fs::path& root, int row) {
  const fs::path folder = root / ("row" + std::to_string(row));
  fs::create_directories(folder / "d");
  for (const auto& entry : fs::directory_iterator(MARSHOOK_DATA_DIR)) {
    fs::copy_file(entry.path(), folder / "d" / entry.path().filename());
  }
  return folder;
}

// Hidden names in a folder: temporaries left behind.
int hiddenIn(const fs::path& folder) {
  int hidden = 0;
  for (const auto& entry : fs::directory_iterator(folder)) hidden += entry.path().filename().string()[0] == '.';
  return hidden;
}

// The frame count of the summary, "... N frames (phase 1: ...", or -1.
int summaryFrames(const std::string& err) {
  const size_t at = err.rfind(" frames (phase 1");
  if (at == std::string::npos) return -1;
  size_t begin = at;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(err[begin - 1]))) --begin;
  return std::stoi(err.substr(begin, at - begin));
}

bool canRunAsAnotherUser() { return getuid() != 0 || access("/usr/bin/setpriv", X_OK) == 0; }

struct Row {
  const char* what;
  std::string script;
  int status;
  const char* said;  // in standard error
  std::function<void(const fs::path& folder, const Ran& r)> check;
  bool asAnotherUser = false;  // needs AS to mean something
};

void runRows(const std::vector<Row>& rows) {
  const fs::path root = freshFolder();
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.asAnotherUser && !canRunAsAnotherUser()) {
      std::printf("[  SKIPPED ] %s: root without setpriv cannot run as another user\n", row.what);
      continue;
    }
    const fs::path folder = rowFolder(root, n++);
    const std::string tourBefore = contents(folder / "d" / "tour.3d1");
    const Ran r = sh(folder, row.script);
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
    EXPECT_EQ(contents(folder / "d" / "tour.3d1"), tourBefore) << "the demo's model was replaced";
    if (row.check) row.check(folder, r);
    EXPECT_EQ(hiddenIn(folder), 0) << "a temporary was left behind";
  }
}

const char kShort[] = R"("$REC" --data d --key-after 0 )";  // 302 frames

TEST(NothingLost, AnOutputNeverReplacesAnInputOrAnotherOutput) {
  const std::string rec = kShort;
  auto unchanged = [](const char* name) {
    return [name](const fs::path& folder, const Ran&) {
      EXPECT_EQ(contents(folder / "d" / name), contents(fs::path(MARSHOOK_DATA_DIR) / name)) << name;
    };
  };
  auto nothingWritten = [](const fs::path& folder, const Ran&) {
    for (const char* name : {"a.out", "a.mkv", "f", "my.3d1.new"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
  };
  const std::vector<Row> rows = {
      {"raw frames over the demo's model", rec + "--rgb d/tour.3d1", 2, "--rgb d/tour.3d1 would replace the input",
       nullptr},
      {"a GIF over a palette", rec + "--gif d/gray256.pal", 2, "would replace the input d/gray256.pal",
       unchanged("gray256.pal")},
      {"a video over a palette", rec + "--video d/bluep.pal --video-format mkv", 2, "would replace the input",
       unchanged("bluep.pal")},
      {"a still over the model", R"("$REC" --data d --still 0,0 --output d/tour.3d1)", 2, "would replace the input",
       nullptr},
      {"an output over --model", "cp d/k.3d1 my.3d1 && " + rec + "--model my.3d1 --rgb my.3d1", 2,
       "would replace the input --model",
       [](const fs::path& folder, const Ran&) {
         EXPECT_EQ(contents(folder / "my.3d1"), contents(folder / "d" / "k.3d1"));
       }},
      {"an input through a hard link", "ln d/tour.3d1 hard && " + rec + "--gif hard", 2, "would replace the input",
       nullptr},
      {"an input through a symbolic link", "ln -s d/tour.3d1 soft && " + rec + "--gif soft", 2,
       "would replace the input", nullptr},
      {"two outputs on one name", rec + "--gif a.out --rgb ./a.out", 2, "--gif a.out and --rgb ./a.out are the same",
       nothingWritten},
      {"a video and a GIF on one name", rec + "--video a.mkv --gif a.mkv", 2, "are the same file", nothingWritten},
      {"standard output already on an output", rec + "--gif - --rgb a.out > a.out", 2, "are the same file",
       nullptr},
      {"a GIF among the PNG frames", rec + "--png f --gif f/frame_0001.png", 2, "is one of the frames of --png f",
       nothingWritten},
      {"the importer over its input", R"(cp d/k.3d1 my.3d1 && "$IMP" my.3d1 my.3d1)", 2, "would replace the input",
       [](const fs::path& folder, const Ran&) {
         EXPECT_EQ(contents(folder / "my.3d1"), contents(folder / "d" / "k.3d1"));
       }},
  };
  runRows(rows);
}

TEST(NothingLost, FilesTheUserCouldNotOverwriteAndLinks) {
  const std::string rec = kShort;
  // A folder the other user may write in, with a file of root's it may not.
  const std::string protectedFile = "chmod 0777 . && echo mine > a.gif && chmod 0444 a.gif && ";
  auto mineStays = [](const char* name) {
    return [name](const fs::path& folder, const Ran&) { EXPECT_EQ(contents(folder / name), "mine\n"); };
  };
  const std::vector<Row> rows = {
      {"a write-protected file, the recorder", protectedFile + "$AS " + rec + "--gif a.gif", 1,
       "a.gif: cannot create GIF file: Permission denied", mineStays("a.gif"), true},
      {"a write-protected file, the importer",
       protectedFile + R"(mv a.gif k.3d1 && $AS "$IMP" "$SAMPLES/knot.obj" k.3d1)", 1, "Permission denied",
       mineStays("k.3d1"), true},
      {"a writable file in a folder that is not",
       "mkdir ro && echo mine > ro/a.gif && chmod 0666 ro/a.gif && chmod 0555 ro && $AS " + rec + "--gif ro/a.gif",
       1, "Permission denied (in its folder, where the new file is made beside it", mineStays("ro/a.gif"), true},
      // Replaced by root, a file keeps its owner, as a redirect into it would.
      {"another user's file, replaced by root",
       "echo x > o.gif && chmod 0664 o.gif && if [ $(id -u) = 0 ]; then chown 65534:65534 o.gif; fi && " + rec +
           "--gif o.gif",
       0, "GIF o.gif",
       [](const fs::path& folder, const Ran&) {
         struct stat status {};
         ASSERT_EQ(stat((folder / "o.gif").c_str(), &status), 0);
         EXPECT_EQ(status.st_uid, getuid() == 0 ? 65534u : getuid());
         EXPECT_EQ(status.st_mode & 07777, 0664u);
         EXPECT_EQ(gifFrames(folder / "o.gif"), 302);
       }},
      {"a link to nowhere", "ln -s nowhere/x.gif a.gif && " + rec + "--gif a.gif", 1, "which does not exist",
       [](const fs::path& folder, const Ran&) {
         EXPECT_TRUE(fs::is_symlink(folder / "a.gif"));
         EXPECT_FALSE(fs::exists(folder / "nowhere"));
       }},
      {"a link to a file: the file it names is replaced",
       "echo old > real.gif && ln -s real.gif a.gif && " + rec + "--gif a.gif", 0, "GIF a.gif",
       [](const fs::path& folder, const Ran&) {
         EXPECT_TRUE(fs::is_symlink(folder / "a.gif"));
         EXPECT_EQ(gifFrames(folder / "real.gif"), 302);
       }},
  };
  runRows(rows);
}

TEST(NothingLost, DescriptorsPipesAndStandardOutput) {
  const std::string rec = kShort;
  auto wholeGif = [](const fs::path& folder, const Ran&) { EXPECT_EQ(gifFrames(folder / "a.gif"), 302); };
  const std::vector<Row> rows = {
      {"standard output closed, a GIF", rec + "--gif a.gif >&-", 0, "-> GIF a.gif", wholeGif},
      {"standard output closed, a video", rec + "--video a.mkv --scale 1 >&-", 0, "-> mkv video a.mkv",
       [](const fs::path& folder, const Ran&) {
         const DecodedVideo video = decodeVideo((folder / "a.mkv").string());
         EXPECT_EQ(video.error, "");
         EXPECT_EQ(video.frames.size(), 302u);
       }},
      {"standard output closed, and asked for", rec + "--gif - >&-", 1, "standard output was closed",
       [](const fs::path& folder, const Ran&) { EXPECT_FALSE(fs::exists(folder / "-")); }},
      {"the importer, standard output closed, and asked for", R"("$IMP" "$SAMPLES/knot.obj" - >&-)", 1,
       "standard output: cannot write: standard output was closed", nullptr},
      {"the importer's model on standard output, its words on standard error",
       R"("$IMP" "$SAMPLES/knot.obj" -)", 0, "wrote standard output:",
       [](const fs::path& folder, const Ran&) {
         const std::string model = contents(folder / "out.bin");
         EXPECT_EQ(model.rfind("1\n", 0), 0u) << model.substr(0, 200);
         EXPECT_EQ(model.find("wrote"), std::string::npos);
       }},
      // The reader gone before the first write: a pipe that stops reading
      // whatever the timing (head -c 100 may or may not exit in time).
      {"a still into a pipe that stops reading", R"("$REC" --data d --still 0,0 --output - | true;
          exit ${PIPESTATUS[0]})", 1, "standard output: cannot write PNG file: Broken pipe", nullptr},
      {"the importer into a pipe that stops reading", R"("$IMP" "$SAMPLES/knot.obj" - | true;
          exit ${PIPESTATUS[0]})", 1, "standard output: cannot write: Broken pipe", nullptr},
      {"the importer's words into a pipe that stops reading, its model whole",
       R"("$IMP" "$SAMPLES/knot.obj" k.3d1 | true; exit ${PIPESTATUS[0]})", 1,
       "marshook-import: standard output: Broken pipe",
       [](const fs::path& folder, const Ran&) { EXPECT_EQ(contents(folder / "k.3d1").rfind("1\n", 0), 0u); }},
      {"the benchmark's figures into a pipe that stops reading",
       R"("$BENCH" --data d --frames 2 --repeat 1 | true; exit ${PIPESTATUS[0]})", 1,
       "marshook-bench: standard output: Broken pipe", nullptr},
      // Appended after what the file held, exactly as a pipe gets it: a
      // seek back would have been a write at the end (the stream's bytes
      // differ from run to run, its length does not).
      {"a video to standard output opened for appending",
       "echo old > a.mkv && " + rec + "--video - --video-format mkv --scale 1 >> a.mkv && " + rec +
           "--video - --video-format mkv --scale 1 | cat > piped.mkv && tail -c +5 a.mkv > c.mkv",
       0, "mkv video to standard output",
       [](const fs::path& folder, const Ran&) {
         EXPECT_EQ(contents(folder / "a.mkv").substr(0, 4), "old\n");
         std::error_code missing;
         EXPECT_EQ(fs::file_size(folder / "c.mkv", missing), fs::file_size(folder / "piped.mkv", missing));
         const DecodedVideo video = decodeVideo((folder / "c.mkv").string());
         EXPECT_EQ(video.error, "");
         EXPECT_EQ(video.frames.size(), 302u);
       }},
      {"an MP4 to a FIFO, refused before its open waits",
       "mkfifo fifo && timeout 20 " + rec + "--video fifo --video-format mp4", 2,
       "cannot be streamed to a FIFO", nullptr},
  };
  runRows(rows);
}

TEST(NothingLost, FoldersGoneDeepAndFramesLeftOver) {
  const std::string rec = kShort;
  // Thirty folders of 200 characters: 6,000 bytes, past PATH_MAX.
  const std::string deep = R"(n=$(printf 'x%.0s' $(seq 200)); for i in $(seq 30); do mkdir $n && cd $n || exit 9; done; )";
  const std::vector<Row> rows = {
      {"the working folder gone, an output relative",
       R"(mkdir gone && cd gone && rmdir ../gone && "$REC" --data "$DATA" --key-after 0 --rgb tour.3d1)", 1,
       "the folder the recorder was started in is gone", nullptr},
      {"the working folder gone, no --data",
       R"(mkdir gone && cd gone && rmdir ../gone && "$REC" --key-after 0 --gif a.gif)", 1,
       "the folder the recorder was started in is gone",
       [](const fs::path&, const Ran&) { EXPECT_FALSE(fs::exists(fs::path(MARSHOOK_DATA_DIR) / "a.gif")); }},
      {"outputs deeper than PATH_MAX",
       deep + R"("$REC" --data "$DATA" --key-after 0 --gif a.gif --png f && "$REC" --data "$DATA" --still 0,0 --output s.png && "$IMP" "$SAMPLES/knot.obj" k.3d1 && test -s a.gif && test -s f/frame_0301.png && test -s s.png && test -s k.3d1)",
       0, "still at polar 0", nullptr},
      {"data in a current folder deeper than PATH_MAX",
       deep + R"(cp "$DATA"/* . && "$REC" --verbose --key-after 0)", 0, "models and palettes from .\n", nullptr},
      {"older frames beyond the run's last are named",
       R"(mkdir f && for i in 0302 0303 0599 00001; do echo old > f/frame_$i.png; done && )" + rec + "--png f/", 0,
       "; 4 older frames stay in f/: frame_00001.png to frame_0599.png",
       [](const fs::path& folder, const Ran& r) {
         EXPECT_EQ(contents(folder / "f" / "frame_0599.png"), "old\n");
         EXPECT_TRUE(fs::exists(folder / "f" / "frame_0301.png"));
         EXPECT_EQ(r.err.find("f//"), std::string::npos) << r.err;
       }},
      {"a frame that cannot be written is named once slashed",
       "mkdir -p f/frame_0003.png && " + rec + "--png f/", 1, "marshook-record: f/frame_0003.png: cannot",
       nullptr},
      {"the video's settings without a video", rec + "--scale 2 --aspect-correct", 2, "settings of --video",
       nullptr},
      {"--video-format without a video", rec + "--video-format mkv", 2, "settings of --video", nullptr},
  };
  runRows(rows);
}

// As wide as the run's last frame needs, four digits at least, so that the
// names sort in frame order.
TEST(NothingLost, FrameNamesAreAsWideAsTheRunsLast) {
  EXPECT_EQ(record::frameName(0, 302), "frame_0000.png");
  EXPECT_EQ(record::frameName(9999, 10000), "frame_9999.png");
  EXPECT_EQ(record::frameName(0, 10001), "frame_00000.png");
  EXPECT_EQ(record::frameName(10000, 10001), "frame_10000.png");
  EXPECT_EQ(record::frameName(7, INT64_MAX), "frame_0000000000000000007.png");
}

// A model no run could draw within its limits: the viewer's still starts
// at once (no radius loop), says what a run says, and a model file wrong
// at its first byte fails at once however large it is.
TEST(NothingLost, HostileModelsAreReadAndDrawnInBoundedTime) {
  const std::string huge = R"(printf '1\nobj vertices 3\nfaces 1\npoints\n0 : -2147483648 2147483647 65535\n)"
                           R"(1 : 2147483647 2147483647 2147483647\n2 : 0 0 5\npolygons\n0 : 3 0 0 1 2 0\n' > huge.3d1 && )";
  const std::vector<Row> rows = {
      {"a vertex at the corners of 32 bits",
       huge + R"(timeout 20 "$REC" --data d --still 0,0 --model huge.3d1 --output s.png)", 0,
       "it plays all the same", nullptr},
      {"a gigabyte of zeros for a model",
       R"(mkdir big && cp d/* big/ && rm big/tour.3d1 && truncate -s 1G big/tour.3d1 && )"
       R"("$REC" --data big --still 0,0 --output s.png; s=$?; rm -r big; exit $s)",
       1, "tour.3d1:1: expected the object count",  // nothing to show: no picture
       [](const fs::path&, const Ran& r) { EXPECT_LT(r.maxResidentKb, 256 * 1024) << "the file was read whole"; }},
  };
  runRows(rows);
}

// timeout sends SIGTERM to the recorder and then to its whole group: the
// second must not cut the finish short. A few runs here; README gives the
// figure for twenty.
TEST(NothingLost, SignalsFinishEveryOutput) {
  const std::vector<Row> rows = {
      {"timeout during a video and raw frames",
       R"(for i in 1 2 3; do timeout --preserve-status 1.5 "$REC" --data d --key-after 100000000 --video a$i.mkv --scale 1 --rgb a$i.rgb 2>>runs.txt; s=$?; test $s = 143 || exit $s; done; cat runs.txt >&2)",
       0, "interrupted by SIGTERM",
       [](const fs::path& folder, const Ran& r) {
         for (int i = 1; i <= 3; ++i) {
           const DecodedVideo video = decodeVideo((folder / ("a" + std::to_string(i) + ".mkv")).string());
           EXPECT_EQ(video.error, "") << i;
           EXPECT_GT(video.frames.size(), 0u) << i;
           std::error_code missing;
           EXPECT_EQ(fs::file_size(folder / ("a" + std::to_string(i) + ".rgb"), missing),
                     video.frames.size() * 320 * 200 * 3)
               << i << " " << missing.message();
         }
         EXPECT_EQ(r.err.find("stopped again"), std::string::npos) << r.err;
       }},
      {"SIGHUP, a closed terminal",
       R"(set -m; "$REC" --data d --key-after 100000000 --png f --gif a.gif & sleep 1; kill -HUP $!; wait $!)", 129,
       "interrupted by SIGHUP",
       [](const fs::path& folder, const Ran& r) {
         EXPECT_EQ(gifFrames(folder / "a.gif"), summaryFrames(r.err));
         EXPECT_EQ(hiddenIn(folder / "f"), 0);
       }},
      // A pipe that never reads holds the finish: a second Ctrl+C within a
      // second is the same request and leaves it alone (it is still there
      // after), a third a second later ends it at once, by the signal, and
      // takes its temporaries. The first comes once the recorder is stuck
      // writing the pipe (at most 20 s on), not after a guess at how long
      // filling it takes.
      {"a second signal later ends a finish stuck on a pipe",
       R"(set -m; mkfifo p || exit 9; (exec sleep 90 3<p) & "$REC" --data d --key-after 100000000 --gif - --rgb a.rgb > p & r=$!; )"
       R"(i=0; until grep -qs pipe_write /proc/$r/task/*/wchan || [ $i -ge 200 ]; do sleep 0.1; i=$((i+1)); done; )"
       R"(kill -INT $r; sleep 0.3; kill -INT $r; sleep 0.3; kill -0 $r || exit 7; sleep 1; kill -INT $r; )"
       R"(wait $r; s=$?; kill %1; exit $s)",
       130, "stopped again: ended at once",
       [](const fs::path& folder, const Ran&) { EXPECT_FALSE(fs::exists(folder / "a.rgb")); }},
  };
  runRows(rows);
}

}  // namespace
}  // namespace marshook::testing
