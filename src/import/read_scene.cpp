#include "import/read_scene.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "import/child_process.h"
#include "import/reader_reply.h"
#include "model/model.h"
#include "platform/regular_file.h"

namespace marshook::import {
namespace {

bool endsWith3d1(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".3d1";
}

// A FIFO or a device would block the reader or never end: only regular
// files are read. The text of a .3d1 file comes back in `text`.
bool openRegular(const std::string& path, std::string* text, std::string& error) {
  std::string reason;
  std::FILE* file = platform::openRegularFile(path.c_str(), reason);
  if (file == nullptr) {
    error = "cannot open: " + reason;
    return false;
  }
  bool ok = true;
  if (text != nullptr) {
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
    if (std::ferror(file)) {
      error = std::string("cannot read: ") + std::strerror(errno);
      ok = false;
    }
  }
  std::fclose(file);
  return ok;
}

}  // namespace

void addModelMeshes(const Model& model, Scene& scene) {
  for (int32_t o = 0; o < model.objectCount; ++o) {
    const ModelObject& object = model.objects[o];
    Mesh mesh;
    for (int32_t v = 0; v < object.vertexCount; ++v) {
      const Vec3& p = object.objectVertices[v];
      mesh.positions.push_back({double(p.x), double(p.y), double(p.z)});
    }
    for (int32_t f = 0; f < object.faceCount; ++f) {
      const Face& face = object.faces[f];
      uint32_t corner[4];
      const int corners = face.cornerCount == 3 ? 3 : 4;
      for (int c = 0; c < corners; ++c) corner[c] = static_cast<uint32_t>(face.objectCorners[c] - object.objectVertices.get());
      mesh.triangles.push_back({corner[0], corner[1], corner[2]});
      if (corners == 4) {
        mesh.triangles.push_back({corner[0], corner[2], corner[3]});
        ++scene.polygons;
        scene.fromPolygons += 2;
      }
    }
    scene.meshes.push_back(std::move(mesh));
  }
}

namespace {

bool readModelFile(const std::string& path, Scene& scene, std::string& error) {
  std::string text;
  if (!openRegular(path, &text, error)) return false;
  scene.format = "3d1";
  // The loader names the file and the place in one line of its own.
  Model model(path.c_str(), text);
  if (model.objectCount == 0) {
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    const bool saysNone = first != std::string::npos && text.compare(first, 1, "0") == 0 &&
                          (first + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[first + 1])));
    // An empty error: the loader has said what is wrong.
    error = saysNone ? "no objects in the model" : "";
    return false;
  }
  addModelMeshes(model, scene);
  return true;
}

// A whole number from the environment that may only lower a limit: `limit`
// as it is when the variable is unset, not a number, or not below it.
int64_t lowered(const char* name, int64_t limit, int64_t least) {
  const char* text = std::getenv(name);
  if (text == nullptr) return limit;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= least && value < limit ? value : limit;
}

// The limits every reader's child runs under. The environment may tighten
// them, for a batch of files from anywhere or a test of files that hang
// or flood the library: MARSHOOK_IMPORT_TIME_LIMIT in seconds (the clock
// and CPU alike), MARSHOOK_IMPORT_MEMORY_LIMIT in megabytes. (The cap on
// an instanced scene's expansion, MARSHOOK_IMPORT_EXPAND_LIMIT, is lowered
// the same way, at the reply.)
ChildLimits readerLimits() {
  ChildLimits limits;
  limits.wallSeconds = static_cast<int>(lowered("MARSHOOK_IMPORT_TIME_LIMIT", limits.wallSeconds, 1));
  // A reader of one thread meets the clock's limit first, its own time on
  // the clock being at least its CPU time; the CPU limit is for one that
  // spends it on several.
  limits.cpuSeconds = limits.wallSeconds + 1;
  limits.memoryBytes = lowered("MARSHOOK_IMPORT_MEMORY_LIMIT", limits.memoryBytes >> 20, 64) << 20;
  return limits;
}

// The reader program, found from where the importer is, so that an
// installed copy can move; empty when it is in neither place.
std::string readerProgram() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  for (const fs::path& folder : {self.parent_path(), self.parent_path() / MARSHOOK_READER_FROM_BINDIR}) {
    const fs::path candidate = (folder / MARSHOOK_READER_NAME).lexically_normal();
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

}  // namespace

bool readScene(const std::string& path, Scene& scene, std::string& error) {
  if (endsWith3d1(path)) return readModelFile(path, scene, error);
  if (!openRegular(path, nullptr, error)) return false;
  const std::string reader = readerProgram();
  if (reader.empty()) {
    error = "the mesh reader " MARSHOOK_READER_NAME " is not installed beside the importer";
    return false;
  }
  // A program of its own, not a fork: the importer's libraries have
  // threads by the time it runs.
  const ChildLimits limits = readerLimits();
  const ChildOutcome outcome = runProgramInChild({reader, path}, limits);
  if (outcome.kind != ChildOutcome::kDone) {
    error = "the mesh reader " + describeOutcome(outcome, limits);
    return false;
  }
  ExpandLimits expand;
  expand.triangles = lowered("MARSHOOK_IMPORT_EXPAND_LIMIT", expand.triangles, 1);
  expand.vertices = lowered("MARSHOOK_IMPORT_EXPAND_LIMIT", expand.vertices, 1);
  return parseReply(outcome.output, expand, scene, error);
}

}  // namespace marshook::import
