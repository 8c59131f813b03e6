// Files that once crashed, hung or flooded the mesh library inside the
// importer, each now costing one line: the reader's child is stopped by
// its limits, the importer says why, writes nothing and ends by itself
// within those limits. The small ones are kept in tests/import/hostile;
// the big ones are made here.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "import/import_run.h"

namespace marshook::import_test {
namespace {

const fs::path kHostile = fs::path(MARSHOOK_TEST_DIR) / "import" / "hostile";

class HostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("marshook-hostile-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

fs::path made(const fs::path& dir, const char* name, const std::string& text) {
  writeText(dir / name, text);
  return dir / name;
}

// The cube under a chain of `length` nodes, each the only child of the one before.
std::string chainGltf(int length) {
  std::string nodes;
  for (int i = 0; i + 1 < length; ++i) nodes += "{\"children\":[" + std::to_string(i + 1) + "]},";
  return gltf(kCubePositions, kCubeTriangles, nodes + "{\"mesh\":0}", "0");
}

// Shorter limits where the file hangs or floods the library, so that it
// costs the test two seconds or half a gigabyte; the others run under the
// defaults.
const std::vector<std::string> kShortTime = {"MARSHOOK_IMPORT_TIME_LIMIT=2"};
const std::vector<std::string> kLessMemory = {"MARSHOOK_IMPORT_MEMORY_LIMIT=512"};

TEST_F(HostileTest, EachCostsOneLineAndWritesNothing) {
  const struct {
    const char* name;
    std::function<fs::path(const fs::path&)> input;
    std::vector<std::string> env;
    const char* line;  // after "INPUT: "
    int64_t limitMb;   // the most the run may hold at once
  } cases[] = {
      {"a truncated PLY header, on which the library loops for ever",
       [](const fs::path&) { return kHostile / "truncated-header.ply"; }, kShortTime,
       "the mesh reader gave up after 2 s", 2048},
      {"a binary PLY of 20 bytes", [](const fs::path&) { return kHostile / "binary-20-bytes.ply"; }, {},
       "the mesh reader crashed (segmentation fault)", 2048},
      {"COLLADA with count=\"-1\"", [](const fs::path&) { return kHostile / "count-minus-one.dae"; }, {},
       "the mesh reader crashed (segmentation fault)", 2048},
      {"COLLADA with one byte of an index list damaged, on which memory grows without end",
       [](const fs::path&) { return kHostile / "damaged-index.dae"; }, kLessMemory,
       "the mesh reader ran out of memory (512 MB)", 512},
      {"10,000 nested COLLADA nodes", [](const fs::path& d) { return made(d, "nested.dae", nestedCollada(10'000)); },
       {}, "no meshes in the scene; skipped 9,001 nodes nested deeper than 1,000 levels", 2048},
      {"a glTF chain of 100,000 nodes",
       [](const fs::path& d) { return made(d, "chain.gltf", chainGltf(100'000)); }, {},
       "no meshes in the scene; skipped 99,000 nodes nested deeper than 1,000 levels", 2048},
      // 61 nodes in 6 KB that the library expands into a million of its
      // own, 1 KB each: it meets the default memory limit within seconds.
      {"a glTF placing one cube a million times",
       [](const fs::path& d) { return made(d, "million.gltf", gltf(kCubePositions, kCubeTriangles, tenfoldNodes(6, 1.5), tenfoldRoots())); },
       {}, "the mesh reader ran out of memory (2 GB)", 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path input = c.input(dir_);
    const ImporterRun run = runImporter({input.string(), (dir_ / "out.3d1").string()}, c.env, dir_, "run");
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, input.string() + ": " + c.line + "; nothing written\n");
    // Room for the importer's own pages beside its reader's.
    EXPECT_LT(run.peakKb, (c.limitMb + 128) * 1024);
    std::vector<std::string> keep{input.filename().string()};
    EXPECT_EQ(strayFiles(dir_, keep), std::vector<std::string>());
    if (input.parent_path() == dir_) fs::remove(input);
  }
}

// Beyond the cap on triangles expanded one by one, the placements go to the
// fitting as they are, and the importer says so.
TEST_F(HostileTest, AnInstancedSceneBeyondTheCapIsFittedAsPlaced) {
  // A 60 x 100 grid of 12,000 triangles, placed a hundred times, past a cap
  // lowered to a tenth so that the fitting after it stays quick.
  std::vector<float> positions;
  std::vector<uint32_t> triangles;
  const uint32_t across = 61, down = 101;
  for (uint32_t i = 0; i < down; ++i) {
    for (uint32_t j = 0; j < across; ++j) positions.insert(positions.end(), {j * 0.01f, i * 0.01f, 0});
  }
  for (uint32_t i = 0; i + 1 < down; ++i) {
    for (uint32_t j = 0; j + 1 < across; ++j) {
      const uint32_t v = i * across + j;
      triangles.insert(triangles.end(), {v, v + 1, v + across + 1, v, v + across + 1, v + across});
    }
  }
  const fs::path input = made(dir_, "grids.gltf", gltf(positions, triangles, tenfoldNodes(2, 1.5), tenfoldRoots()));
  const fs::path output = dir_ / "out.3d1";
  const ImporterRun run =
      runImporter({input.string(), output.string()}, {"MARSHOOK_IMPORT_EXPAND_LIMIT=1000000"}, dir_, "run");
  ASSERT_FALSE(run.hung);
  EXPECT_NE(run.out.find("grids.gltf: 1 mesh placed 100 times\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the scene places 1 mesh 100 times, 1,200,000 triangles in all: more than the "
                         "1,000,000 triangles expanded one by one, so the placements are fitted as they are\n"),
            std::string::npos)
      << run.out;
  ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
  EXPECT_EQ(fs::exists(output), run.status == 0);
  if (run.status == 1) {
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// The reader's child, caught while it hangs: it holds no descriptor of the
// importer's but its reply pipe, the null device and the file it reads, and
// it ends with the importer, which leaves nothing behind.
TEST_F(HostileTest, TheReaderHoldsNothingOfOursAndEndsWithTheImporter) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const fs::path input = kHostile / "truncated-header.ply";
    const fs::path output = dir_ / "out.3d1";
    // A descriptor the importer inherits and its reader must not.
    const fs::path secret = dir_ / "secret";
    writeText(secret, "");
    const int held = ::open(secret.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    const pid_t importer = fork();
    if (importer == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(MARSHOOK_IMPORT_PROGRAM, MARSHOOK_IMPORT_PROGRAM, input.c_str(), output.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(held);
    ASSERT_GT(importer, 0);
    // The reader is the importer's only child.
    const fs::path children = "/proc/" + std::to_string(importer) + "/task/" + std::to_string(importer) + "/children";
    pid_t reader = 0;
    for (int wait = 0; wait < 2000 && reader == 0; ++wait) {
      std::ifstream(children) >> reader;
      if (reader == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(reader, 0);
    // Past its setting up once it has the file open: then it is in the
    // library, on which it hangs.
    const fs::path fds = "/proc/" + std::to_string(reader) + "/fd";
    const std::string file = fs::canonical(input).string();
    auto holdsTheFile = [&] {
      std::error_code error;
      for (const auto& fd : fs::directory_iterator(fds, error)) {
        if (fs::read_symlink(fd.path(), error).string() == file) return true;
      }
      return false;
    };
    for (int wait = 0; wait < 2000 && !holdsTheFile(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(holdsTheFile());
    // A program of its own, not a fork of the importer and of the threads
    // its libraries start.
    std::error_code error;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(reader) + "/exe", error).filename(), "marshook-read-mesh");
    std::ifstream status("/proc/" + std::to_string(reader) + "/status");
    std::string line;
    while (std::getline(status, line) && line.rfind("Threads:", 0) != 0) {
    }
    EXPECT_EQ(line, "Threads:\t1");
    for (const auto& fd : fs::directory_iterator(fds)) {
      std::error_code error;
      const std::string target = fs::read_symlink(fd.path(), error).string();
      if (error) continue;
      SCOPED_TRACE(fd.path().filename().string() + " -> " + target);
      EXPECT_TRUE(target == "/dev/null" || target.rfind("pipe:", 0) == 0 || target == file);
    }
    ::kill(importer, signal);
    int raw = 0;
    ASSERT_EQ(::waitpid(importer, &raw, 0), importer);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << raw;
    bool gone = false;
    for (int wait = 0; wait < 2000 && !gone; ++wait) {
      // A zombie waits for init to reap it: as good as gone.
      std::ifstream stat("/proc/" + std::to_string(reader) + "/stat");
      std::string pid, name, state;
      gone = !(stat >> pid >> name >> state) || state == "Z";
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(strayFiles(dir_, {"secret"}), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace marshook::import_test
