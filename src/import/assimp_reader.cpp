#include "import/assimp_reader.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <array>
#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "import/reader_reply.h"
#include "platform/regular_file.h"

namespace marshook::import {
namespace {

// Every file assimp opens for a scene (an OBJ's material library, a glTF's
// buffers) goes through the same check as the scene itself: a FIFO named
// by the scene would otherwise hang the import.
class RegularFileStream : public Assimp::IOStream {
 public:
  explicit RegularFileStream(std::FILE* file) : file_(file) {}
  ~RegularFileStream() override { std::fclose(file_); }
  size_t Read(void* buffer, size_t size, size_t count) override { return std::fread(buffer, size, count, file_); }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
    return std::fseek(file_, static_cast<long>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
  }
  size_t Tell() const override { return static_cast<size_t>(std::ftell(file_)); }
  size_t FileSize() const override {
    struct stat info;
    return fstat(fileno(file_), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
  }
  void Flush() override {}

 private:
  std::FILE* file_;
};

class RegularFileSystem : public Assimp::DefaultIOSystem {
 public:
  Assimp::IOStream* Open(const char* name, const char* mode) override {
    if (std::strpbrk(mode, "wa+") != nullptr) return nullptr;  // an import only reads
    std::string reason;
    std::FILE* file = platform::openRegularFile(name, reason);
    return file == nullptr ? nullptr : new RegularFileStream(file);
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }
  // The default opens the file to see whether it is there, which blocks on a FIFO.
  bool Exists(const char* name) const override {
    struct stat info;
    return stat(name, &info) == 0;
  }
};

// Node transforms composed in double precision: a file in odd units (a
// scene in kilometres under a node scaled to millimetres) keeps the
// precision of its own numbers.
using Matrix = std::array<std::array<double, 4>, 4>;

Matrix toMatrix(const aiMatrix4x4& m) {
  return {{{m.a1, m.a2, m.a3, m.a4}, {m.b1, m.b2, m.b3, m.b4}, {m.c1, m.c2, m.c3, m.c4}, {m.d1, m.d2, m.d3, m.d4}}};
}

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) c[i][j] += a[i][k] * b[k][j];
    }
  }
  return c;
}

// Every place a node puts a mesh, without copying a vertex: the graph is
// walked with a stack of our own (a chain of a hundred thousand nodes
// would overflow the thread's), nodes below kMaxNodeDepth are counted and
// skipped, and the walk ends after kMaxNodeVisits nodes, so that a graph
// that shares its nodes cannot multiply the work without end. `used` maps
// the file's mesh numbers to the reply's, in the order first placed.
void walkNodes(const aiScene& s, ReplyScene& reply, std::vector<uint32_t>& used, std::vector<int64_t>& number) {
  struct Visit {
    const aiNode* node;
    Matrix parent;
    int depth;
  };
  Matrix identity{};
  for (int i = 0; i < 4; ++i) identity[i][i] = 1;
  std::vector<Visit> stack{{s.mRootNode, identity, 0}};
  int64_t visits = 0;
  while (!stack.empty()) {
    if (++visits > kMaxNodeVisits) {
      reply.walkStopped = true;
      return;
    }
    const Visit visit = stack.back();
    stack.pop_back();
    const aiNode& node = *visit.node;
    // Children go on in reverse, so that they come off in the file's order.
    if (visit.depth >= kMaxNodeDepth) {
      ++reply.skippedNodes;
      for (unsigned c = node.mNumChildren; c-- > 0;) {
        if (node.mChildren[c] != nullptr) stack.push_back({node.mChildren[c], visit.parent, visit.depth + 1});
      }
      continue;
    }
    const Matrix t = multiply(visit.parent, toMatrix(node.mTransformation));
    for (unsigned k = 0; k < node.mNumMeshes; ++k) {
      const unsigned m = node.mMeshes[k];
      if (m >= s.mNumMeshes || s.mMeshes[m] == nullptr) continue;
      if (static_cast<int64_t>(reply.placements.size()) >= kMaxPlacements) {
        ++reply.droppedPlacements;
        continue;
      }
      if (number[m] < 0) {
        number[m] = static_cast<int64_t>(used.size());
        used.push_back(m);
      }
      Instance placement;
      placement.mesh = static_cast<uint32_t>(number[m]);
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) placement.transform[4 * i + j] = t[i][j];
      }
      reply.placements.push_back(placement);
    }
    for (unsigned c = node.mNumChildren; c-- > 0;) {
      if (node.mChildren[c] != nullptr) stack.push_back({node.mChildren[c], t, visit.depth + 1});
    }
  }
}

// The file's own up axis, where the reader keeps one in the scene's metadata.
void readDeclaredUp(const aiScene& s, ReplyScene& reply) {
  if (s.mMetaData == nullptr) return;
  int32_t axis = 0, sign = 1;
  if (!s.mMetaData->Get("UpAxis", axis)) return;
  if (!s.mMetaData->Get("UpAxisSign", sign)) sign = 1;
  if (axis < 0 || axis > 2 || (sign != 1 && sign != -1)) return;
  reply.hasDeclaredUp = true;
  reply.declaredUp = {axis, sign};
}

}  // namespace

std::string readWithAssimp(const std::string& path) {
  Assimp::Importer importer;
  importer.SetIOHandler(new RegularFileSystem);  // the importer owns it
  // Nothing but positions and faces is wanted.
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                          aiComponent_COLORS | aiComponent_TEXCOORDS |
                                                          aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                                          aiComponent_TEXTURES | aiComponent_LIGHTS |
                                                          aiComponent_CAMERAS | aiComponent_MATERIALS);
  const aiScene* s = importer.ReadFile(path, aiProcess_ValidateDataStructure | aiProcess_RemoveComponent);
  if (s == nullptr) return encodeError(std::string("cannot read: ") + importer.GetErrorString());
  if (s->mRootNode == nullptr || (s->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
    return encodeError("no meshes in the scene");
  }

  ReplyScene reply;
  readDeclaredUp(*s, reply);
  std::vector<uint32_t> used;
  std::vector<int64_t> number(s->mNumMeshes, -1);
  walkNodes(*s, reply, used, number);

  // Polygons are counted before they become triangles.
  for (const uint32_t m : used) {
    const aiMesh& mesh = *s->mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      if (mesh.mFaces[f].mNumIndices > 3) {
        ++reply.polygons;
        reply.fromPolygons += mesh.mFaces[f].mNumIndices - 2;
      }
    }
  }
  if (reply.polygons > 0) {
    s = importer.ApplyPostProcessing(aiProcess_Triangulate);
    if (s == nullptr) return encodeError(std::string("cannot read: ") + importer.GetErrorString());
  }

  static_assert(sizeof(aiVector3D) == 3 * sizeof(float), "positions go out as the library holds them");
  std::vector<uint32_t> triangles;
  std::string out;
  // The counts go first, so points and lines are counted before any mesh is written.
  for (const uint32_t m : used) {
    const aiMesh& mesh = *s->mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      if (mesh.mFaces[f].mNumIndices == 1) ++reply.points;
      if (mesh.mFaces[f].mNumIndices == 2) ++reply.lines;
    }
  }
  appendSceneHeader(out, reply, static_cast<uint32_t>(used.size()));
  for (const uint32_t m : used) {
    const aiMesh& mesh = *s->mMeshes[m];
    triangles.clear();
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices == 3) triangles.insert(triangles.end(), face.mIndices, face.mIndices + 3);
    }
    const unsigned vertices = mesh.mVertices != nullptr ? mesh.mNumVertices : 0;
    appendMesh(out, vertices > 0 ? &mesh.mVertices[0].x : nullptr, vertices, triangles.data(),
               static_cast<uint32_t>(triangles.size() / 3));
  }
  appendPlacements(out, reply.placements);
  return out;
}

}  // namespace marshook::import
