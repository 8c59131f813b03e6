#pragma once

// marshook-import run as a child of the test with an environment of its
// own, its peak memory (its reader's included) measured, and a watchdog
// that stops a run that does not end by itself; and the small mesh files
// the hostile and the mutation tests start from, written here.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "samples.h"

namespace marshook::import_test {

namespace fs = std::filesystem;
using gendata::base64;

inline std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct ImporterRun {
  int status = -1;       // the exit status, or -1 when ended by a signal
  int signal = 0;
  bool hung = false;     // stopped by the watchdog
  int64_t peakKb = 0;    // the largest resident set of the importer or its reader
  std::string out, err;
};

// Runs the importer with `args` and the variables `env` added, its
// standard output and error kept in `dir` as `name`.out and `name`.err.
// The watchdog is for a hang, not for a slow machine: the largest fixture
// under the sanitizers, with every test of the run on one core, takes
// minutes.
inline ImporterRun runImporter(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const fs::path& dir, const std::string& name, int watchdogSeconds = 900) {
  std::vector<std::string> argStrings{MARSHOOK_IMPORT_PROGRAM};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) envStrings.push_back(*e);
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string outPath = (dir / (name + ".out")).string(), errPath = (dir / (name + ".err")).string();

  ImporterRun run;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec in a threaded program.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
  int raw = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t got = wait4(pid, &raw, WNOHANG, &usage);
    if (got == pid) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      run.hung = true;
      kill(pid, SIGKILL);
      wait4(pid, &raw, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  run.peakKb = usage.ru_maxrss;
  run.out = readText(outPath);
  run.err = readText(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return run;
}

// Every entry of `dir` other than `keep`: what a run must not leave behind.
inline std::vector<std::string> strayFiles(const fs::path& dir, const std::vector<std::string>& keep) {
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    bool kept = false;
    for (const std::string& k : keep) kept = kept || name == k;
    if (!kept) stray.push_back(name);
  }
  return stray;
}

template <typename T>
void appendBytes(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A glTF of one mesh (positions, 32-bit indices, in a buffer of its own
// inside the file) and the nodes given as JSON; the scene holds `roots`.
inline std::string gltf(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                        const std::string& nodes, const std::string& roots) {
  std::string buffer;
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (size_t i = 0; i < positions.size(); ++i) {
    appendBytes(buffer, positions[i]);
    low[i % 3] = std::min(low[i % 3], positions[i]);
    high[i % 3] = std::max(high[i % 3], positions[i]);
  }
  const size_t positionBytes = buffer.size();
  for (uint32_t index : indices) appendBytes(buffer, index);
  char bounds[160];
  std::snprintf(bounds, sizeof bounds, "\"min\":[%g,%g,%g],\"max\":[%g,%g,%g]", low[0], low[1], low[2], high[0],
                high[1], high[2]);
  return std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[") + roots +
         "]}],\"nodes\":[" + nodes +
         "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
         "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
         std::to_string(positions.size() / 3) + ",\"type\":\"VEC3\"," + bounds +
         "},{\"bufferView\":1,\"componentType\":5125,\"count\":" + std::to_string(indices.size()) +
         ",\"type\":\"SCALAR\"}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
         std::to_string(positionBytes) + "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positionBytes) +
         ",\"byteLength\":" + std::to_string(buffer.size() - positionBytes) + "}],\"buffers\":[{\"byteLength\":" +
         std::to_string(buffer.size()) + ",\"uri\":\"data:application/octet-stream;base64," + base64(buffer) +
         "\"}]}\n";
}

// The unit cube's corners and its twelve triangles, wound outward.
inline const std::vector<float> kCubePositions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                                   0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
inline const std::vector<uint32_t> kCubeTriangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                                     2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};

// A graph of `levels` rows of ten nodes, each node a child of every node
// of the row above, over one node that holds the mesh: 10^levels
// placements of it from 10 * levels + 1 nodes. Each row steps along an
// axis of its own, so that the placements do not coincide.
inline std::string tenfoldNodes(int levels, double step) {
  std::string nodes;
  for (int level = 0; level < levels; ++level) {
    for (int k = 0; k < 10; ++k) {
      std::string children;
      for (int j = 0; j < 10 && level + 1 < levels; ++j) {
        children += (j > 0 ? "," : "") + std::to_string((level + 1) * 10 + j);
      }
      if (level + 1 == levels) children = std::to_string(levels * 10);
      double t[3] = {0, 0, 0};
      t[level % 3] = step * k;
      for (int scale = level / 3; scale > 0; --scale) t[level % 3] *= 10;
      char line[200];
      std::snprintf(line, sizeof line, "{\"children\":[%s],\"translation\":[%g,%g,%g]},", children.c_str(), t[0],
                    t[1], t[2]);
      nodes += line;
    }
  }
  return nodes + "{\"mesh\":0}";
}

// The unit cube in COLLADA, placed by the innermost of `depth` nested nodes.
inline std::string nestedCollada(int depth) {
  std::string positions, triangles;
  for (float p : kCubePositions) positions += std::to_string(static_cast<int>(p)) + " ";
  for (uint32_t t : kCubeTriangles) triangles += std::to_string(t) + " ";
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<node id=\"n" + std::to_string(i) + "\">";
    close += "</node>";
  }
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"1.4.1\"><library_geometries><geometry id=\"box\"><mesh><source id=\"p\"><float_array "
         "id=\"pa\" count=\"24\">" +
         positions +
         "</float_array><technique_common><accessor source=\"#pa\" count=\"8\" stride=\"3\"><param name=\"X\" "
         "type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
         "type=\"float\"/></accessor></technique_common></source><vertices id=\"v\"><input "
         "semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"12\"><input semantic=\"VERTEX\" "
         "source=\"#v\" offset=\"0\"/><p>" +
         triangles +
         "</p></triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene "
         "id=\"s\">" +
         open + "<instance_geometry url=\"#box\"/>" + close +
         "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}

inline std::string tenfoldRoots() { return "0,1,2,3,4,5,6,7,8,9"; }

}  // namespace marshook::import_test
