// The whole importer against damaged files: a few hundred mutants of small
// meshes in each format the library reads most (bytes flipped, replaced,
// dropped, repeated, cut off), made from a fixed seed so that a failure
// comes back the same. Each run must end by itself with 0 (a model
// written) or 1 (one line, nothing written): never a crash of the importer,
// never a hang, never a file left half-written.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "import/import_run.h"

namespace marshook::import_test {
namespace {

constexpr int kMutantsPerSeed = 40;

// The cube's corners one to a line, each after `prefix`.
std::string cubeCorners(const char* prefix) {
  std::string text;
  for (size_t i = 0; i < kCubePositions.size(); i += 3) {
    text += prefix + std::to_string(kCubePositions[i]) + " " + std::to_string(kCubePositions[i + 1]) + " " +
            std::to_string(kCubePositions[i + 2]) + "\n";
  }
  return text;
}

// Its six faces as quads, counted from 0 and led by their corner count, as OFF and PLY list them.
const char kCubeQuads[] = "4 0 2 3 1\n4 4 5 7 6\n4 0 1 5 4\n4 2 6 7 3\n4 0 4 6 2\n4 1 3 7 5\n";

std::string cubeObj() {
  return "# a cube of quads\no cube\n" + cubeCorners("v ") +
         "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
}

std::string cubeOff() { return "OFF\n8 6 12\n" + cubeCorners("") + kCubeQuads; }

std::string cubePlyAscii() {
  return "ply\nformat ascii 1.0\ncomment a cube of quads\nelement vertex 8\nproperty float x\nproperty float y\n"
         "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n" +
         cubeCorners("") + kCubeQuads;
}

std::string cubePlyBinary() {
  std::string text =
      "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
      "property float z\nelement face 12\nproperty list uchar int vertex_indices\nend_header\n";
  for (float p : kCubePositions) appendBytes(text, p);
  for (size_t i = 0; i < kCubeTriangles.size(); i += 3) {
    appendBytes(text, uint8_t{3});
    for (size_t c = 0; c < 3; ++c) appendBytes(text, static_cast<int32_t>(kCubeTriangles[i + c]));
  }
  return text;
}

// A tetrahedron, the smallest closed mesh, in STL's text and binary forms.
const float kTetrahedron[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const int kTetrahedronFaces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

std::string tetrahedronStlAscii() {
  std::string text = "solid tetrahedron\n";
  for (const auto& f : kTetrahedronFaces) {
    text += "facet normal 0 0 0\nouter loop\n";
    for (int c : f) {
      text += "vertex " + std::to_string(kTetrahedron[c][0]) + " " + std::to_string(kTetrahedron[c][1]) + " " +
              std::to_string(kTetrahedron[c][2]) + "\n";
    }
    text += "endloop\nendfacet\n";
  }
  return text + "endsolid tetrahedron\n";
}

std::string tetrahedronStlBinary() {
  std::string text(80, ' ');
  text.replace(0, 11, "tetrahedron");
  appendBytes(text, uint32_t{4});
  for (const auto& f : kTetrahedronFaces) {
    for (int i = 0; i < 3; ++i) appendBytes(text, 0.0f);
    for (int c : f) {
      for (int i = 0; i < 3; ++i) appendBytes(text, kTetrahedron[c][i]);
    }
    appendBytes(text, uint16_t{0});
  }
  return text;
}

std::string cubeGltf() {
  return gltf(kCubePositions, kCubeTriangles,
              "{\"mesh\":0,\"translation\":[1,0,0]},{\"children\":[0],\"scale\":[2,2,2]},{\"mesh\":0}", "1,2");
}

// One to four changes, each of a kind a damaged file shows.
std::string mutant(std::string bytes, std::mt19937& random) {
  static const char kBytes[] = {'\0', '\xff', '-', '9', '.', ' ', '\n', '<', '"', 'e', '}', ','};
  const int changes = 1 + static_cast<int>(random() % 4);
  for (int k = 0; k < changes && !bytes.empty(); ++k) {
    const size_t at = random() % bytes.size();
    const size_t span = std::min<size_t>(1 + random() % 16, bytes.size() - at);
    switch (random() % 6) {
      case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
      case 1: bytes[at] = kBytes[random() % sizeof kBytes]; break;
      case 2: bytes.erase(at, span); break;
      case 3: bytes.insert(at, bytes.substr(at, span)); break;
      case 4: bytes.resize(at); break;
      default: bytes.insert(at, std::string(1 + random() % 12, '9')); break;
    }
  }
  return bytes;
}

TEST(MutationTest, EveryMutantEndsByItselfWithStatus0Or1) {
  const struct {
    const char* name;  // the file name says the format
    std::string text;
  } seeds[] = {
      {"cube.obj", cubeObj()},
      {"cube.off", cubeOff()},
      {"ascii.ply", cubePlyAscii()},
      {"binary.ply", cubePlyBinary()},
      {"ascii.stl", tetrahedronStlAscii()},
      {"binary.stl", tetrahedronStlBinary()},
      {"cube.gltf", cubeGltf()},
      {"cube.dae", nestedCollada(2)},
  };
  const fs::path dir = fs::temp_directory_path() / ("marshook-mutants-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  struct Job {
    std::string name;
    fs::path folder;
  };
  std::vector<Job> jobs;
  std::mt19937 random(18);
  for (const auto& seed : seeds) {
    // Each seed as it is must import.
    for (int m = -1; m < kMutantsPerSeed; ++m) {
      const std::string name = std::to_string(m + 1) + "-" + seed.name;
      const fs::path folder = dir / std::to_string(jobs.size());
      fs::create_directories(folder);
      writeText(folder / seed.name, m < 0 ? seed.text : mutant(seed.text, random));
      jobs.push_back({name, folder});
    }
  }

  // The fitting after the reader has no limit of its own; under the
  // sanitizers a mutant that goes to the level set takes minutes.
#if MARSHOOK_SANITIZED_TESTS
  constexpr int kMutantSeconds = 300;
#else
  constexpr int kMutantSeconds = 60;
#endif
  // Half the machine, as the rest of the suite runs beside this.
  const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency() / 2));
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::map<std::string, int> outcomes;
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      for (size_t j = next++; j < jobs.size(); j = next++) {
        const Job& job = jobs[j];
        const fs::path input = *fs::directory_iterator(job.folder);
        const fs::path output = job.folder / "out.3d1";
        // The reader held to a second and half a gigabyte: a mutant that
        // hangs or floods the library costs no more.
        const ImporterRun run = runImporter({input.string(), output.string()},
                                    {"MARSHOOK_IMPORT_TIME_LIMIT=1", "MARSHOOK_IMPORT_MEMORY_LIMIT=512"}, job.folder,
                                    "run", kMutantSeconds);
        const bool seed = job.name[0] == '0' && job.name[1] == '-';
        std::lock_guard<std::mutex> guard(lock);
        SCOPED_TRACE(job.name + " in " + job.folder.string());
        EXPECT_FALSE(run.hung);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << ", signal " << run.signal
                                                        << "\n" << run.err;
        if (seed) {
          EXPECT_EQ(run.status, 0) << run.err;
        }
        EXPECT_EQ(fs::exists(output), run.status == 0);
        std::vector<std::string> keep{input.filename().string()};
        if (run.status == 0) keep.push_back("out.3d1");
        EXPECT_EQ(strayFiles(job.folder, keep), std::vector<std::string>());
        const size_t reader = run.err.find("the mesh reader ");
        std::string kind = run.status == 0 ? "written" : "not written";
        if (reader != std::string::npos) kind += ": " + run.err.substr(reader, run.err.find_first_of("(0123456789;", reader) - reader);
        ++outcomes[kind];
      }
    });
  }
  for (std::thread& t : pool) t.join();
  for (const auto& [kind, count] : outcomes) std::printf("%4d %s\n", count, kind.c_str());
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace marshook::import_test
