// marshook-import as a user runs it: sample meshes in every format we ship
// and copies of them spoiled as real files are, each checked by loading the
// model written and measuring it against the smooth fills' hard limits.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geometry/model_check.h"
#include "model/model.h"

namespace marshook {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = MARSHOOK_SAMPLES_DIR;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct ImportRun {
  int status = -1;
  std::string out, err;
};

ImportRun runImport(const std::vector<std::string>& args, const fs::path& dir) {
  // A hang fails the test (status 124) instead of stalling the run; a slow
  // machine, with the sanitizers, may take minutes.
  std::string command = "timeout 900 '" MARSHOOK_IMPORT_PROGRAM "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " >'" + (dir / "stdout").string() + "' 2>'" + (dir / "stderr").string() + "'";
  ImportRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = readText(dir / "stdout");
  run.err = readText(dir / "stderr");
  return run;
}

// The knot's OBJ with every face's corners listed the other way round.
std::string insideOut(const std::string& obj) {
  std::istringstream in(obj);
  std::string line, out;
  while (std::getline(in, line)) {
    int a, b, c;
    if (std::sscanf(line.c_str(), "f %d %d %d", &a, &b, &c) == 3) line = "f " + std::to_string(a) + " " +
                                                                         std::to_string(c) + " " + std::to_string(b);
    out += line + "\n";
  }
  return out;
}

// The knot's OBJ with three vertices of its own for every face, as
// exporters that write per-corner data do.
std::string splitVertices(const std::string& obj) {
  std::istringstream in(obj);
  std::string line;
  std::vector<std::string> positions;
  std::string vertices, faces;
  int next = 1;
  while (std::getline(in, line)) {
    int a, b, c;
    if (line.rfind("v ", 0) == 0) {
      positions.push_back(line);
    } else if (std::sscanf(line.c_str(), "f %d %d %d", &a, &b, &c) == 3) {
      for (int v : {a, b, c}) vertices += positions[v - 1] + "\n";
      faces += "f " + std::to_string(next) + " " + std::to_string(next + 1) + " " + std::to_string(next + 2) + "\n";
      next += 3;
    }
  }
  return vertices + faces;
}

// A closed sphere of 2 * kAround * (kRings - 1) triangles.
std::string denseSphere(int kAround, int kRings) {
  std::string text = "v 0 0 1\n";
  char line[96];
  for (int i = 1; i < kRings; ++i) {
    const double t = 3.14159265358979 * i / kRings;
    for (int j = 0; j < kAround; ++j) {
      const double p = 2 * 3.14159265358979 * j / kAround;
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", std::sin(t) * std::cos(p), std::sin(t) * std::sin(p),
                    std::cos(t));
      text += line;
    }
  }
  text += "v 0 0 -1\n";
  const int last = 2 + (kRings - 1) * kAround;
  auto at = [kAround](int i, int j) { return 2 + (i - 1) * kAround + j % kAround; };
  for (int j = 0; j < kAround; ++j) {
    std::snprintf(line, sizeof line, "f 1 %d %d\n", at(1, j), at(1, j + 1));
    text += line;
  }
  for (int i = 1; i + 1 < kRings; ++i) {
    for (int j = 0; j < kAround; ++j) {
      std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", at(i, j), at(i + 1, j), at(i + 1, j + 1),
                    at(i, j), at(i + 1, j + 1), at(i, j + 1));
      text += line;
    }
  }
  for (int j = 0; j < kAround; ++j) {
    std::snprintf(line, sizeof line, "f %d %d %d\n", at(kRings - 1, j), last, at(kRings - 1, j + 1));
    text += line;
  }
  return text;
}

// Two boxes of twelve big triangles, the second one moved aside: as one
// mesh each, far too large per face for the fills at radius 160.
std::string twoBoxes() {
  std::string text;
  for (int box = 0; box < 2; ++box) {
    text += "o box" + std::to_string(box) + "\n";
    for (int k = 0; k < 8; ++k) {
      text += "v " + std::to_string((k & 1) + 3 * box) + " " + std::to_string((k >> 1) & 1) + " " +
              std::to_string((k >> 2) & 1) + "\n";
    }
    const int b = 8 * box + 1;
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces) {
      text += "f " + std::to_string(b + f[0]) + " " + std::to_string(b + f[1]) + " " + std::to_string(b + f[2]) +
              "\n";
    }
  }
  return text;
}

// 200,000 triangles; a tenth of them under the sanitizers, which are slow.
#if defined(MARSHOOK_SANITIZED_TESTS)
constexpr int kDenseAround = 100, kDenseRings = 100;
#else
constexpr int kDenseAround = 320, kDenseRings = 314;
#endif

struct Written {
  int64_t vertices = -1, triangles = -1;  // from the "wrote" line
};

Written wroteLine(const std::string& out) {
  std::smatch match;
  Written w;
  static const std::regex kWrote(R"(wrote .*: \d+ objects?, (\d+) vertices, (\d+) triangles)");
  if (std::regex_search(out, match, kWrote)) {
    w.vertices = std::stoll(match[1]);
    w.triangles = std::stoll(match[2]);
  }
  return w;
}

struct Expect {
  int status = 0;
  int objects = 1;
  bool closed = true;
  std::string reportLine;  // a change the report must name
  double widestCornerAngle = 180;
  const char* error = nullptr;  // for a failure: its one line, after "INPUT: "
};

struct Case {
  const char* name;
  std::function<fs::path(const fs::path& dir)> input;  // makes or names the input
  std::vector<std::string> options;
  Expect expect;
};

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("marshook-import-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

fs::path sample(const char* name) { return kSamples / name; }

fs::path made(const fs::path& dir, const char* name, const std::string& text) {
  writeText(dir / name, text);
  return dir / name;
}

TEST_F(ImportTest, MeshesOfEveryKindComeOutWithinTheHardLimits) {
  const std::string knot = readText(sample("knot.obj"));
  const Case cases[] = {
      {"knot.obj", [](const fs::path&) { return sample("knot.obj"); }, {}, {}},
      {"knot.ply of quads", [](const fs::path&) { return sample("knot.ply"); }, {}, {0, 1, true, "triangulated 1,728 polygons"}},
      {"vase.stl, one facet at a time", [](const fs::path&) { return sample("vase.stl"); }, {}, {0, 1, true, "welded 6,336 corners"}},
      {"vase.gltf under a node transform", [](const fs::path&) { return sample("vase.gltf"); }, {}, {}},
      {"inside-out knot", [&](const fs::path& d) { return made(d, "inside-out.obj", insideOut(knot)); }, {},
       {0, 1, true, "turned 1 inside-out shell outward"}},
      {"knot with split vertices", [&](const fs::path& d) { return made(d, "split.obj", splitVertices(knot)); }, {},
       {0, 1, true, "welded 10,368 corners into 1,728 vertices"}},
      {"many triangles", [](const fs::path& d) { return made(d, "dense.obj", denseSphere(kDenseAround, kDenseRings)); }, {},
       {0, 1, true, "by edge collapses that keep faces round"}},
      {"knot at 1,000 triangles", [](const fs::path&) { return sample("knot.obj"); }, {"--triangles", "1000"},
       {0, 1, true, "the passing count nearest the 1,000 asked for"}},
      {"more triangles asked for than pass", [](const fs::path& d) { return made(d, "fine.obj", denseSphere(80, 50)); },
       {"--triangles", "7000"}, {0, 1, true, "the passing count nearest the 7,000 asked for"}},
      {"two low-poly boxes", [](const fs::path& d) { return made(d, "boxes.obj", twoBoxes()); }, {},
       {0, 2, true, "split faces too large"}},
      {"two boxes merged", [](const fs::path& d) { return made(d, "boxes.obj", twoBoxes()); }, {"--merge"},
       {0, 1, true, "merged 2 meshes into one object"}},
      {"two boxes with hard edges", [](const fs::path& d) { return made(d, "boxes.obj", twoBoxes()); },
       {"--crease", "30"}, {0, 2, true, "apart where faces meet at more than 30 degrees", 30}},
      {"a .3d1 model", [](const fs::path&) { return fs::path(MARSHOOK_DATA_DIR) / "tour.3d1"; }, {}, {}},
      {"an unreadable file",
       [](const fs::path& d) {
         return made(d, "broken.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\n1\n");
       },
       {},
       {1, 0, false, "", 180, "cannot read: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path input = c.input(dir_);
    const fs::path output = dir_ / "out.3d1";
    std::vector<std::string> args{input.string(), output.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ImportRun run = runImport(args, dir_);
    ASSERT_EQ(run.status, c.expect.status) << run.out << run.err;
    if (c.expect.error != nullptr) {
      EXPECT_EQ(run.err.rfind(input.string() + ": " + c.expect.error, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    EXPECT_NE(run.out.find(c.expect.reportLine), std::string::npos) << run.out;
    const Written written = wroteLine(run.out);

    ::testing::internal::CaptureStderr();
    Model model(output.string().c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ModelMeasures measures = measureModel(model);
    for (const HardLimitBreak& broken : measures.hardBreaks) ADD_FAILURE() << describeBreak(broken);
    EXPECT_EQ(measures.objects, c.expect.objects);
    EXPECT_EQ(measures.closed(), c.expect.closed);
    EXPECT_EQ(measures.outward(), c.expect.closed);
    EXPECT_EQ(measures.nonTriangles, 0);
    EXPECT_LE(measures.radius, kSpinRadius);
    EXPECT_LE(measures.widestCornerAngle, c.expect.widestCornerAngle);
    EXPECT_EQ(measures.faces, written.triangles) << "the count reported is the count written";
    EXPECT_EQ(measures.vertices, written.vertices);
    fs::remove(output);
  }
}

// The split copy welds back to exactly the model of the shared one.
TEST_F(ImportTest, SplitVerticesWeldToTheSharedModel) {
  const std::string knot = readText(sample("knot.obj"));
  const ImportRun shared = runImport({sample("knot.obj").string(), (dir_ / "shared.3d1").string()}, dir_);
  const fs::path split = made(dir_, "split.obj", splitVertices(knot));
  const ImportRun welded = runImport({split.string(), (dir_ / "welded.3d1").string()}, dir_);
  ASSERT_EQ(shared.status, 0);
  ASSERT_EQ(welded.status, 0);
  EXPECT_EQ(readText(dir_ / "welded.3d1"), readText(dir_ / "shared.3d1"));
}

TEST_F(ImportTest, AFailedImportSaysWhyInOneLineAndLeavesNoFile) {
  const fs::path output = dir_ / "out.3d1";
  struct Failure {
    const char* name;
    fs::path input;
    std::vector<std::string> options;
    const char* reason;  // after "INPUT: "
  };
  writeText(dir_ / "garbage.xyz", "not a mesh\n");
  writeText(dir_ / "empty.3d1", "0\n");
  writeText(dir_ / "lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n");
  ::mkfifo((dir_ / "fifo.obj").c_str(), 0600);
  const Failure failures[] = {
      {"no reader for it", dir_ / "garbage.xyz", {}, "cannot read: "},
      {"missing", dir_ / "missing.obj", {}, "cannot open: No such file or directory"},
      {"a FIFO", dir_ / "fifo.obj", {}, "cannot open: Is a FIFO, not a regular file"},
      {"empty model", dir_ / "empty.3d1", {}, "no objects in the model"},
      {"lines only", dir_ / "lines.obj", {}, ""},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    std::vector<std::string> args{f.input.string(), output.string()};
    args.insert(args.end(), f.options.begin(), f.options.end());
    const ImportRun run = runImport(args, dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(f.input.string() + ": " + f.reason, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(output));
  }
  // Nothing half-written beside the output either.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().rfind("out.3d1", 0), std::string::npos) << entry.path();
  }
}

// An importer copied somewhere alone has no reader to run: one line, and
// nothing written.
TEST_F(ImportTest, AnImporterWithoutItsReaderSaysSo) {
  const fs::path alone = dir_ / "bin" / "marshook-import";
  fs::create_directories(alone.parent_path());
  fs::copy_file(MARSHOOK_IMPORT_PROGRAM, alone);
  const fs::path output = dir_ / "out.3d1";
  const std::string command = "'" + alone.string() + "' '" + sample("knot.obj").string() + "' '" + output.string() +
                              "' 2>'" + (dir_ / "stderr").string() + "'";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(readText(dir_ / "stderr"), sample("knot.obj").string() +
                                           ": the mesh reader marshook-read-mesh is not installed beside the "
                                           "importer; nothing written\n");
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(ImportTest, FilesTheSceneNamesAreReadOnlyWhenRegular) {
  // A material library that is a FIFO would block the reader: it is passed
  // over like a missing one, and the mesh still comes in.
  const fs::path obj = made(dir_, "knot.obj", "mtllib fifo.mtl\n" + readText(sample("knot.obj")));
  ::mkfifo((dir_ / "fifo.mtl").c_str(), 0600);
  const ImportRun run = runImport({obj.string(), (dir_ / "out.3d1").string()}, dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir_ / "out.3d1"));
}

TEST_F(ImportTest, AnOutputThatCannotBeWrittenIsNamed) {
  fs::create_directories(dir_ / "a-folder");
  // A device that is always full, made here rather than /dev/full: an
  // importer that replaced its output by a file would replace only this.
  const fs::path full = dir_ / "full";
  const bool haveDevice = ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  if (!haveDevice) std::printf("[  SKIPPED ] the full device: cannot make one here (needs root)\n");
  const struct {
    fs::path output;
    const char* reason;
  } cases[] = {
      {dir_ / "no-such-folder" / "out.3d1", "No such file or directory"},
      {dir_ / "a-folder", "Is a directory"},
      {full, "No space left on device"},
  };
  for (const auto& c : cases) {
    if (c.output == full && !haveDevice) continue;
    SCOPED_TRACE(c.output);
    const ImportRun run = runImport({sample("knot.obj").string(), c.output.string()}, dir_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.output.string() + ": cannot write: " + c.reason + "\n");
  }
  if (haveDevice) {
    EXPECT_TRUE(fs::is_character_file(full));
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "a-folder"));
}

// A link, a FIFO or a device stays what it is: the model goes to the file
// the link names, and through the FIFO to its reader.
TEST_F(ImportTest, AnOutputThatIsNoPlainFileKeepsWhatItIs) {
  const fs::path plain = dir_ / "plain.3d1";
  ASSERT_EQ(runImport({sample("knot.obj").string(), plain.string()}, dir_).status, 0);
  const std::string model = readText(plain);

  writeText(dir_ / "target.3d1", "an older model");
  fs::create_symlink("target.3d1", dir_ / "link.3d1");
  ASSERT_EQ(runImport({sample("knot.obj").string(), (dir_ / "link.3d1").string()}, dir_).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.3d1"));
  EXPECT_EQ(readText(dir_ / "target.3d1"), model);

  const fs::path fifo = dir_ / "fifo.3d1";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the importer runs, without waiting for a writer, so that
  // an importer that never opens the FIFO cannot leave the test hanging.
  const int end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(end, 0);
  std::atomic<bool> finished{false};
  std::string readBack;
  std::thread reader([&] {
    char chunk[4096];
    for (;;) {
      const ssize_t got = ::read(end, chunk, sizeof chunk);
      if (got > 0) {
        readBack.append(chunk, static_cast<size_t>(got));
      } else if (got == 0 && (finished || !readBack.empty())) {
        return;  // the writer has closed, or never came
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  });
  const ImportRun run = runImport({sample("knot.obj").string(), fifo.string()}, dir_);
  finished = true;
  reader.join();
  ::close(end);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(readBack, model);
}

TEST_F(ImportTest, CommandLineErrorsGiveOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> lines = {
      {"only-one"}, {"a", "b", "--triangles", "0"}, {"a", "b", "--triangles", "many"}, {"a", "b", "--crease", "200"}, {"a", "b", "--crease", "-5"},
      {"a", "b", "--bogus"}, {"a", "b", "--triangles"}};
  for (const auto& args : lines) {
    const ImportRun run = runImport(args, dir_);
    EXPECT_EQ(run.status, 2) << args.back();
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  const ImportRun help = runImport({"--help"}, dir_);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: marshook-import IN OUT.3d1"), std::string::npos);
}

}  // namespace
}  // namespace marshook

namespace marshook {
namespace {

// Each vase stands on its foot along the model's +z, the demo's screen up:
// the glTF's +y and the STL's +z both come out so, as do the two knots.
TEST_F(ImportTest, UpIsTheDemosScreenUp) {
  for (const char* name : {"vase.gltf", "vase.stl"}) {
    SCOPED_TRACE(name);
    const fs::path output = dir_ / "vase.3d1";
    ASSERT_EQ(runImport({sample(name).string(), output.string()}, dir_).status, 0);
    const Model model(output.string().c_str());
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    const ModelObject& object = model.objects[0];
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      const Vec3& p = object.objectVertices[v];
      const double c[3] = {double(p.x), double(p.y), double(p.z)};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    EXPECT_GT(hi[2] - lo[2], 1.3 * (hi[0] - lo[0])) << "tall along z";
    EXPECT_GT(hi[2] - lo[2], 1.3 * (hi[1] - lo[1])) << "tall along z";
    // The foot is wider than the neck: the wide end is at -z.
    double footRadius = 0, neckRadius = 0;
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      const Vec3& p = object.objectVertices[v];
      const double r = std::hypot(double(p.x), double(p.y));
      if (p.z < lo[2] + 0.1 * (hi[2] - lo[2])) footRadius = std::max(footRadius, r);
      if (p.z > lo[2] + 0.8 * (hi[2] - lo[2]) && p.z < lo[2] + 0.9 * (hi[2] - lo[2])) neckRadius = std::max(neckRadius, r);
    }
    EXPECT_GT(footRadius, neckRadius);
  }
  const ImportRun obj = runImport({sample("knot.obj").string(), (dir_ / "obj.3d1").string()}, dir_);
  const ImportRun ply = runImport({sample("knot.ply").string(), (dir_ / "ply.3d1").string()}, dir_);
  ASSERT_EQ(obj.status, 0);
  ASSERT_EQ(ply.status, 0);
  EXPECT_EQ(readText(dir_ / "obj.3d1"), readText(dir_ / "ply.3d1"));
  // --up overrides: the STL vase laid on its side by naming +x its up.
  ASSERT_EQ(runImport({sample("vase.stl").string(), (dir_ / "side.3d1").string(), "--up", "+x"}, dir_).status, 0);
  ASSERT_EQ(runImport({sample("vase.stl").string(), (dir_ / "bad.3d1").string(), "--up", "up"}, dir_).status, 2);
}

}  // namespace
}  // namespace marshook
