#include "import/read_scene.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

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
  return true;
}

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

void addNode(const aiScene& s, const aiNode& node, const Matrix& parent, Scene& scene, int depth) {
  // A scene whose nodes nest this deep is taken for a damaged file.
  if (depth > 1000) return;
  const Matrix t = multiply(parent, toMatrix(node.mTransformation));
  for (unsigned k = 0; k < node.mNumMeshes; ++k) {
    if (node.mMeshes[k] >= s.mNumMeshes) continue;
    const aiMesh& source = *s.mMeshes[node.mMeshes[k]];
    Mesh mesh;
    mesh.positions.reserve(source.mNumVertices);
    for (unsigned v = 0; v < source.mNumVertices; ++v) {
      const aiVector3D& p = source.mVertices[v];
      std::array<double, 3> out;
      for (int i = 0; i < 3; ++i) out[i] = t[i][0] * p.x + t[i][1] * p.y + t[i][2] * p.z + t[i][3];
      mesh.positions.push_back(out);
    }
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
      const aiFace& face = source.mFaces[f];
      if (face.mNumIndices == 1) {
        ++scene.points;
      } else if (face.mNumIndices == 2) {
        ++scene.lines;
      } else if (face.mNumIndices == 3) {
        mesh.triangles.push_back({face.mIndices[0], face.mIndices[1], face.mIndices[2]});
      }
    }
    scene.meshes.push_back(std::move(mesh));
  }
  for (unsigned c = 0; c < node.mNumChildren; ++c) addNode(s, *node.mChildren[c], t, scene, depth + 1);
}

}  // namespace

bool readScene(const std::string& path, Scene& scene, std::string& error) {
  if (endsWith3d1(path)) return readModelFile(path, scene, error);
  if (!openRegular(path, nullptr, error)) return false;
  scene.format = "assimp";
  Assimp::Importer importer;
  importer.SetIOHandler(new RegularFileSystem);  // the importer owns it
  // Nothing but positions and faces is wanted.
  importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                                          aiComponent_COLORS | aiComponent_TEXCOORDS |
                                                          aiComponent_BONEWEIGHTS | aiComponent_ANIMATIONS |
                                                          aiComponent_TEXTURES | aiComponent_LIGHTS |
                                                          aiComponent_CAMERAS | aiComponent_MATERIALS);
  const aiScene* s = importer.ReadFile(path, aiProcess_ValidateDataStructure | aiProcess_RemoveComponent);
  if (s == nullptr) {
    error = std::string("cannot read: ") + importer.GetErrorString();
    return false;
  }
  // Polygons are counted before they become triangles.
  for (unsigned m = 0; m < s->mNumMeshes; ++m) {
    const aiMesh& mesh = *s->mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      if (mesh.mFaces[f].mNumIndices > 3) {
        ++scene.polygons;
        scene.fromPolygons += mesh.mFaces[f].mNumIndices - 2;
      }
    }
  }
  if (scene.polygons > 0) s = importer.ApplyPostProcessing(aiProcess_Triangulate);
  if (s == nullptr || s->mRootNode == nullptr || (s->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
    error = s == nullptr ? std::string("cannot read: ") + importer.GetErrorString() : "no meshes in the scene";
    return false;
  }
  addNode(*s, *s->mRootNode, toMatrix(aiMatrix4x4()), scene, 0);
  if (scene.meshes.empty()) {
    error = "no meshes in the scene";
    return false;
  }
  return true;
}

}  // namespace marshook::import
