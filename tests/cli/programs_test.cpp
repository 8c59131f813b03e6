// The programs themselves, run as a user runs them: exit statuses, where the
// data comes from, paths from the folder they were started in.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/exit_status.h"

namespace marshook::cli {
namespace {

namespace fs = std::filesystem;

// What a program left behind: status is its exit code, or 128 plus the signal number if a signal
// ended it.
struct Finished {
  int status = -1;
  std::string out, err;
};

// Reads in binary, so pictures compare byte for byte. A file that cannot be opened gives an empty
// string and no error, so two missing pictures would compare equal; the tests below check a size
// as well.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `program` with `args` in `folder`, with an environment of its own
// (no display), and collects what it said.
Finished run(const std::string& program, const std::vector<std::string>& args, const fs::path& folder) {
  // The process id keeps test processes that run side by side apart. Within one process every call
  // uses the same two names, so calls must follow one another.
  const fs::path out = fs::temp_directory_path() / ("marshook_programs_out." + std::to_string(getpid()));
  const fs::path err = fs::temp_directory_path() / ("marshook_programs_err." + std::to_string(getpid()));
  // The folder, the redirected output and the video driver are changed in the child alone; the
  // test process keeps its own.
  const pid_t child = fork();
  if (child == 0) {
    // The folder changes before execv, so relative paths in args count from it, and a relative
    // program path would too. Statuses 120, 121 and 122 tell a failed setup step from the statuses
    // the programs list in their help. _exit skips the exit handlers and the buffered output
    // copied from the test process.
    if (chdir(folder.c_str()) != 0) _exit(120);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptors 1 and 2 stay open across execv, so the program writes straight into the two
    // files. Keeping them apart lets the tests tell standard output from error messages.
    if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(121);
    // The pointers refer to the caller's strings, which outlive the call. The first entry is the
    // program's full path as given, and the null after the last one ends the list for execv.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // No window may open here, whatever display the tests run under.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails, since on success it does not return.
    _exit(122);
  }
  Finished result;
  int status = 0;
  // The files are complete only once the child has ended, so the wait comes before the reading.
  waitpid(child, &status, 0);
  // The shell's convention: an interrupt, signal 2, gives 128 + 2 = 130, and a segmentation fault,
  // signal 11, gives 139.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(out);
  result.err = readFile(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Gives each test a scratch tree under the temporary folder, named after the process. SetUp clears
// what an earlier process of the same id may have left and makes "empty", a start folder with no
// data in it; TearDown removes the whole tree.
class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / "marshook_tests" / ("ProgramsTest." + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "empty");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A copy of the demo's data without the files named.
  fs::path dataWithout(const std::string& name, std::vector<std::string> missing) {
    const fs::path folder = root_ / name;
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(MARSHOOK_DATA_DIR)) {
      // A name in missing that matches no data file is passed over silently, and the copy is then
      // complete.
      if (std::find(missing.begin(), missing.end(), entry.path().filename()) == missing.end()) {
        // copy_file throws when the target exists, so each copy within a test needs a folder name
        // of its own.
        fs::copy_file(entry.path(), folder / entry.path().filename());
      }
    }
    return folder;
  }

  // The recorder copied into PREFIX/bin, as an installation would place it.
  std::string installedRecorder(const std::string& prefix, bool withData) {
    fs::create_directories(root_ / prefix / "bin");
    const fs::path copy = root_ / prefix / "bin" / "marshook-record";
    // The permissions are copied along with the contents, so the copy can be executed.
    fs::copy_file(MARSHOOK_RECORD_PROGRAM, copy);
    // The recursive copy creates share/marshook but not its parent, so share must exist first.
    // Without data it stays empty.
    fs::create_directories(root_ / prefix / "share");
    if (withData) fs::copy(MARSHOOK_DATA_DIR, root_ / prefix / "share" / "marshook", fs::copy_options::recursive);
    return copy.string();
  }

  fs::path root_;
};

#if defined(MARSHOOK_RECORD_PROGRAM) && defined(MARSHOOK_PROGRAM)

// Each row must match in status and in a part of stderr, since several different failures share
// one status. All rows start in the empty folder, where a relative path such as no/such/folder
// cannot exist.
TEST_F(ProgramsTest, ExitStatusTable) {
  const std::string data = MARSHOOK_DATA_DIR;
  const std::string noPalette = dataWithout("no_palette", {"blueg.pal"}).string();
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int status;
    const char* said;  // in what it wrote on stderr
  };
  // With --key-after 0 the phases add up to 52 + 250 + 0 = 302 frames. The same total is expected
  // with a palette missing: a failed load does not shorten the run, it shows in the status and in
  // the summary line.
  const Case cases[] = {
      {"all files", MARSHOOK_RECORD_PROGRAM, {"--data", data, "--key-after", "0"}, kExitOk, "302 frames"},
      {"a palette missing", MARSHOOK_RECORD_PROGRAM, {"--data", noPalette, "--key-after", "0"}, kExitLoadFailed,
       "302 frames (phase 1: 52, phase 2: 250, phase 3: 0); nothing written (no output given); 1 file failed to load"},
      {"a model missing", MARSHOOK_RECORD_PROGRAM, {"--data", data, "--key-after", "0", "--model", "none.3d1"},
       kExitLoadFailed, "none.3d1: cannot open model file"},
      {"a bad option", MARSHOOK_RECORD_PROGRAM, {"--key-after", "-3"}, kExitUsage, "'--key-after'"},
      {"output cannot be written", MARSHOOK_RECORD_PROGRAM, {"--data", data, "--gif", "no/such/folder/x.gif"},
       kExitRunFailed, "x.gif"},
      {"data folder cannot be entered", MARSHOOK_RECORD_PROGRAM, {"--data", "no/such/folder"}, kExitRunFailed,
       "cannot open the data folder"},
      {"player: a bad option", MARSHOOK_PROGRAM, {"--bogus"}, kExitUsage, "unknown option '--bogus'"},
      {"player: a bad value", MARSHOOK_PROGRAM, {"--size", "640x"}, kExitUsage, "'640x'"},
      {"player: an operand", MARSHOOK_PROGRAM, {"data"}, kExitUsage, "unexpected argument 'data'"},
      {"player: two models for the viewer", MARSHOOK_PROGRAM, {"--view=a.3d1", "--model", "b.3d1"}, kExitUsage,
       "two models given: 'a.3d1' and --model"},
      {"player: no window", MARSHOOK_PROGRAM, {"--data", data}, kExitRunFailed, "cannot open a window"},
      {"player: no folder for F12", MARSHOOK_PROGRAM, {"--shots", "no/such/folder"}, kExitRunFailed,
       "no/such/folder"},
#ifdef MARSHOOK_GENDATA_PROGRAM
      {"generator: no folder", MARSHOOK_GENDATA_PROGRAM, {}, kExitUsage, "no folder given"},
      {"generator: an option for a folder", MARSHOOK_GENDATA_PROGRAM, {"--help2"}, kExitUsage, "'--help2'"},
#endif
#ifdef MARSHOOK_BENCH_PROGRAM
      {"bench: a bad value", MARSHOOK_BENCH_PROGRAM, {"--phase", "4"}, kExitUsage, "--phase"},
#endif
  };
  for (const Case& c : cases) {
    const Finished r = run(c.program, c.args, root_ / "empty");
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
    // Only usage mistakes are held to a single line; a run that gets further may report more.
    if (c.status == kExitUsage) {
      EXPECT_EQ(lines(r.err), 1u) << c.what << "\n" << r.err;
    }
  }
  // All rows ran in this one folder, so a single check after the loop covers the table.
  EXPECT_TRUE(fs::is_empty(root_ / "empty")) << "a failed run left something behind";
}

TEST_F(ProgramsTest, HelpAndVersionOnStandardOutputWithTheExitStatuses) {
  std::vector<std::string> programs = {MARSHOOK_PROGRAM, MARSHOOK_RECORD_PROGRAM};
#ifdef MARSHOOK_GENDATA_PROGRAM
  programs.push_back(MARSHOOK_GENDATA_PROGRAM);
#endif
#ifdef MARSHOOK_BENCH_PROGRAM
  programs.push_back(MARSHOOK_BENCH_PROGRAM);
#endif
  for (const std::string& program : programs) {
    const Finished help = run(program, {"--help"}, root_ / "empty");
    EXPECT_EQ(help.status, kExitOk) << program;
    EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << program;
    // The list must open with status 0 directly under its heading.
    EXPECT_NE(help.out.find("Exit status:\n  0 "), std::string::npos) << program;
    EXPECT_EQ(help.err, "") << program;
    const Finished version = run(program, {"--version"}, root_ / "empty");
    EXPECT_EQ(version.status, kExitOk) << program;
    EXPECT_NE(version.out.find(" 1.0.0"), std::string::npos) << version.out;
    EXPECT_EQ(lines(version.out), 1u) << version.out;
  }
  // Every exit status of the player and the recorder is in their help.
  for (const std::string& program : {std::string(MARSHOOK_PROGRAM), std::string(MARSHOOK_RECORD_PROGRAM)}) {
    const std::string help = run(program, {"--help"}, root_ / "empty").out;
    // The line start, the indent and the space after the number make each match a whole entry: "\n
    // 1 " is not found in the line for 130.
    for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  130 "}) {
      EXPECT_NE(help.find(status), std::string::npos) << program << status;
    }
  }
  EXPECT_NE(run(MARSHOOK_PROGRAM, {"--help"}, root_ / "empty").out.find("F12"), std::string::npos);
  EXPECT_NE(run(MARSHOOK_PROGRAM, {"--help"}, root_ / "empty").out.find("Pause"), std::string::npos);
}

TEST_F(ProgramsTest, TheDataComesFromOneFolderFoundInOrder) {
  // The two installations differ only in whether share/marshook exists beside bin, which is the
  // second place named in the message of the "nowhere" row.
  const std::string installed = installedRecorder("prefix", true);
  const std::string bare = installedRecorder("bare", false);
  const fs::path ownTour = root_ / "own_tour";
  fs::create_directories(ownTour);
  fs::copy_file(fs::path(MARSHOOK_DATA_DIR) / "tour.3d1", ownTour / "tour.3d1");
  struct Case {
    const char* what;
    std::string program;
    fs::path folder;
    int status;
    // A string here, not a pointer as in the table above: rows build their text from paths, and a
    // pointer into such a temporary would dangle.
    std::string said;
  };
  // The "\n" that ends the expected paths makes the whole path match, so a longer one that merely
  // begins the same does not pass. The second row shows the order: the start folder comes before
  // the installation's own share/marshook.
  const Case cases[] = {
      {"installed copy from an empty folder", installed, root_ / "empty", kExitOk,
       "models and palettes from " + (root_ / "prefix" / "share" / "marshook").string() + "\n"},
      {"installed copy from the data folder itself", installed, MARSHOOK_DATA_DIR, kExitOk,
       std::string("models and palettes from ") + MARSHOOK_DATA_DIR + "\n"},
      {"the build tree", MARSHOOK_RECORD_PROGRAM, root_ / "empty", kExitOk,
       "models and palettes from " + fs::path(MARSHOOK_DATA_DIR).lexically_normal().string() + "\n"},
      // One file of the demo's makes the folder the one: the rest are not
      // taken from elsewhere (seven letter models and three palettes; the
      // second "o" is the same file and counts once).
      {"a folder with a model of the demo's own", installed, ownTour, kExitLoadFailed, "; 10 files failed to load"},
      {"nowhere", bare, root_ / "empty", kExitLoadFailed,
       "found none of the demo's models and palettes in " + (root_ / "empty").string() + " or " +
           (root_ / "bare" / "share" / "marshook").string() + "; playing without them"},
  };
  for (const Case& c : cases) {
    // The line naming the folder is printed only with --verbose, as the last check of this test
    // confirms.
    const Finished r = run(c.program, {"--key-after", "0", "--verbose"}, c.folder);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
  }
  // One more than the 10 failures of the own_tour row, because tour.3d1 is now missing too: seven
  // letter models, three palettes and the tour make 11.
  const Finished nowhere = run(bare, {"--key-after", "0"}, root_ / "empty");
  EXPECT_NE(nowhere.err.find("11 files failed to load"), std::string::npos) << nowhere.err;
  EXPECT_EQ(run(installed, {"--key-after", "0"}, root_ / "empty").err.find("models and palettes from"),
            std::string::npos) << "said without --verbose";
}

TEST_F(ProgramsTest, AModelOfOnesOwnFromTheStartFolderDrawsWhatTheDemoDraws) {
  // The demo's own ring under another name, given relative to where the
  // recorder starts, with the data from elsewhere: every frame the same.
  const fs::path work = root_ / "work";
  fs::create_directories(work);
  // The new name matters: under tour.3d1 the file would make the start folder the data folder, as
  // in the test before this one, and the second recording below would lack its letters and
  // palettes.
  fs::copy_file(fs::path(MARSHOOK_DATA_DIR) / "tour.3d1", work / "ring.3d1");
  const Finished own = run(MARSHOOK_RECORD_PROGRAM, {"--data", MARSHOOK_DATA_DIR, "--key-after", "20", "--model",
                                                "ring.3d1", "--gif", "own.gif"}, work);
  // Names neither data nor model, so it uses the build tree's data and the demo's own ring.
  // --key-after must be the same in both runs for the frames to correspond.
  const Finished demo = run(MARSHOOK_RECORD_PROGRAM, {"--key-after", "20", "--gif", "demo.gif"}, work);
  ASSERT_EQ(own.status, kExitOk) << own.err;
  ASSERT_EQ(demo.status, kExitOk) << demo.err;
  EXPECT_EQ(own.out, "ROZI mode ..............");  // the console exactly, no line added in a file
  const std::string ownGif = readFile(work / "own.gif");
  // Rules out two empty or missing files, which the comparison below would accept.
  EXPECT_GT(ownGif.size(), 1000u);
  // Compared inside EXPECT_TRUE, so a mismatch reports false and does not print two binary files.
  EXPECT_TRUE(ownGif == readFile(work / "demo.gif"));
}

#ifdef MARSHOOK_IMPORT_PROGRAM

// A mesh given where a model goes is imported by the build's own importer
// into the cache and drawn as its .3d1 would be; one that cannot be, or a
// .3d1 the viewer cannot read, ends the program before any window or
// picture, with the reader's line.
TEST_F(ProgramsTest, AMeshOpensDirectlyAndNothingToShowOpensNoWindow) {
  const fs::path work = root_ / "work";
  fs::create_directories(work);
  fs::copy_file(fs::path(MARSHOOK_SAMPLES_DIR) / "knot.obj", work / "knot.obj");
  // Both streams are temporaries, closed at the end of their statement, so the files are complete
  // before a program reads them.
  std::ofstream(work / "junk.obj") << "garbage";
  std::ofstream(work / "junk.3d1") << "junk\n";
  const char* oldCache = std::getenv("XDG_CACHE_HOME");
  // Copied because setenv may invalidate the pointer from getenv. After that oldCache serves only
  // to tell a variable that was unset from one that was empty, which decides at the end between
  // restoring and unsetting.
  const std::string keptCache = oldCache != nullptr ? oldCache : "";
  // Set in the test process because run passes its environment on to the programs. The cache lies
  // under root_, so it starts empty and goes with the scratch tree.
  setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);

  // The separate import gives knot.3d1, the model whose picture the two direct ones are measured
  // against.
  const Finished imported = run(MARSHOOK_IMPORT_PROGRAM, {"knot.obj", "knot.3d1"}, work);
  ASSERT_EQ(imported.status, kExitOk) << imported.err;
  // Ends with --output on purpose: stillOf appends the file name first, so it becomes that
  // option's value.
  const std::vector<std::string> still{"--data", MARSHOOK_DATA_DIR, "--still", "67,-61", "--output"};
  auto stillOf = [&](const std::string& model, const std::string& out) {
    std::vector<std::string> args = still;
    args.insert(args.end(), {out, "--model", model});
    return run(MARSHOOK_RECORD_PROGRAM, args, work);
  };
  // The order counts: the first run finds an empty cache and imports, and the second must find the
  // result there. Swapping their checks or adding an earlier run on knot.obj would break the
  // expected messages.
  const Finished first = stillOf("knot.obj", "direct.png");
  const Finished second = stillOf("knot.obj", "again.png");
  ASSERT_EQ(stillOf("knot.3d1", "kept.png").status, kExitOk);
  EXPECT_EQ(first.status, kExitOk) << first.err;
  EXPECT_NE(first.err.find("marshook-record: knot.obj: imported into the cache: " + (root_ / "cache").string() +
                           "/marshook/knot-"),
            std::string::npos)
      << first.err;
  EXPECT_NE(second.err.find("knot.obj: imported before, taken from the cache"), std::string::npos) << second.err;
  const std::string kept = readFile(work / "kept.png");
  EXPECT_GT(kept.size(), 1000u);
  EXPECT_TRUE(readFile(work / "direct.png") == kept);
  EXPECT_TRUE(readFile(work / "again.png") == kept);

  // No status column, since every row must end with kExitRunFailed.
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {"viewer, a bad mesh", MARSHOOK_PROGRAM, {"--view", "junk.obj"}, "junk.obj: cannot read"},
      {"viewer, a bad .3d1", MARSHOOK_PROGRAM, {"--view=junk.3d1"}, "expected the object count"},
      {"player, a bad mesh", MARSHOOK_PROGRAM, {"--model", "junk.obj"}, "junk.obj: cannot read"},
      {"recorder, a bad mesh", MARSHOOK_RECORD_PROGRAM, {"--model", "junk.obj", "--gif", "out.gif"},
       "junk.obj: cannot read"},
      {"still, a missing mesh", MARSHOOK_RECORD_PROGRAM, {"--model", "none.stl", "--still", "1,1", "--output", "o.png"},
       "none.stl: cannot read: No such file"},
#ifdef MARSHOOK_BENCH_PROGRAM
      {"bench, a bad mesh", MARSHOOK_BENCH_PROGRAM, {"--model", "junk.obj"}, "junk.obj: cannot read"},
#endif
  };
  for (const Case& c : cases) {
    const Finished r = run(c.program, c.args, work);
    EXPECT_EQ(r.status, kExitRunFailed) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
    // The status alone would not show this: with the video driver that run sets, a player that got
    // as far as its window would fail with kExitRunFailed too. The word in stderr gives it away.
    EXPECT_EQ(r.err.find("window"), std::string::npos) << c.what << ": a window was tried\n" << r.err;
  }
  // The recorder must fail before it creates its output, so not even an empty file may be left.
  EXPECT_FALSE(fs::exists(work / "out.gif"));
  EXPECT_FALSE(fs::exists(work / "o.png"));

  // Without an importer anywhere, the line says where one comes from.
  const std::string lone = installedRecorder("lone", true);
  const char* oldPath = std::getenv("PATH");
  const std::string keptPath = oldPath != nullptr ? oldPath : "";
  // Leaves no importer to be found, neither beside the lone recorder nor on PATH. The recorder
  // still starts, as execv takes a path and does not search PATH. The message is expected although
  // knot.obj was imported into this same cache above.
  setenv("PATH", (root_ / "empty").c_str(), 1);
  const Finished without = run(lone, {"--model", "knot.obj", "--still", "1,1", "--output", "o.png"}, work);
  setenv("PATH", keptPath.c_str(), 1);
  EXPECT_EQ(without.status, kExitRunFailed);
  EXPECT_NE(without.err.find("marshook-import, which turns a mesh into one, is not installed (it comes with the "
                             "package marshook-tools)"),
            std::string::npos)
      << without.err;
  if (oldCache != nullptr) setenv("XDG_CACHE_HOME", keptCache.c_str(), 1); else unsetenv("XDG_CACHE_HOME");
}

#endif
#endif

}  // namespace
}  // namespace marshook::cli
