#include "model/model.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "model/model_reader.h"
#include "platform/platform.h"
#include "platform/regular_file.h"

namespace marshook {
namespace {

// No count of a real model comes near this; a larger one is taken for a
// damaged file rather than an allocation to attempt.
constexpr int32_t kMaxCount = 1'000'000;

// Reads more of `file` into `text`, to at least `wanted` bytes or its end;
// false after one line on stderr.
bool readMore(const char* fileName, std::FILE* file, std::string& text, size_t wanted, bool& atEnd) {
  try {
    char chunk[1 << 16];
    while (text.size() < wanted) {
      const size_t got = std::fread(chunk, 1, sizeof chunk, file);
      text.append(chunk, got);
      if (got < sizeof chunk) break;
    }
    if (std::ferror(file)) {
      const int error = errno;
      platform::beginErrorLine();
      std::fprintf(stderr, "%s: cannot read model file: %s\n", fileName, std::strerror(error));
      return false;
    }
    atEnd = std::feof(file) != 0;
  } catch (const std::bad_alloc&) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: cannot read model file: not enough memory\n", fileName);
    return false;
  }
  return true;
}

template <typename T>
bool allocate(ModelReader& in, std::unique_ptr<T[]>& array, int64_t size, const char* what) {
  array.reset(new (std::nothrow) T[size]);
  if (array == nullptr) {
    in.reportAtLastToken("not enough memory for " + std::to_string(size) + " " + what);
    return false;
  }
  return true;
}

// The grammar of a .3d1 file, read twice: once to check every token without
// storing anything (`build` false), so that a damaged file neither leaves a
// half-built model nor allocates what its counts promise before they are
// borne out by the rest of the file; then to build the model.
class ModelParser {
 public:
  ModelParser(ModelReader& in, bool build) : in_(in), build_(build) {}

  bool readModel(Model& model) {
    int32_t objectCount = 0;
    if (!in_.readInteger("the object count", objectCount, 0, kMaxCount)) return false;
    if (build_) {
      model.objectCount = objectCount;
      // The last record is a spare that stays empty.
      if (!allocate(in_, model.objects, int64_t{objectCount} + 1, "objects")) return false;
    }
    for (int32_t i = 0; i < objectCount; ++i) {
      if (!readObject(build_ ? &model.objects[i] : nullptr)) return false;
    }
    // Whatever follows the last face is never looked at.
    return true;
  }

 private:
  bool readObject(ModelObject* object) {
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    if (!in_.skipLabel() || !in_.skipLabel()) return false;
    if (!in_.readInteger("a vertex count", vertexCount, 0, kMaxCount)) return false;
    if (object != nullptr) {
      object->vertexCount = vertexCount;
      // One spare element each, never filled: it stays (0, 0, 0).
      const int64_t size = int64_t{vertexCount} + 1;
      if (!allocate(in_, object->objectVertices, size, "vertices") ||
          !allocate(in_, object->viewVertices, size, "vertices") ||
          !allocate(in_, object->screenVertices, size, "vertices") ||
          !allocate(in_, object->vertexNormals, size, "vertices")) {
        return false;
      }
    }
    if (!in_.skipLabel()) return false;
    if (!in_.readInteger("a face count", faceCount, 0, kMaxCount)) return false;
    if (object != nullptr) {
      object->faceCount = faceCount;
      if (!allocate(in_, object->faces, faceCount, "faces")) return false;
    }
    if (!in_.skipLabel()) return false;
    for (int32_t k = 0; k < vertexCount; ++k) {
      // The entry number is never compared with the vertex's place.
      int32_t entry = 0;
      Vec3 vertex;
      if (!in_.readInteger("a vertex entry number", entry) || !in_.skipLabel() ||
          !in_.readInteger("a vertex x", vertex.x) || !in_.readInteger("a vertex y", vertex.y) ||
          !in_.readInteger("a vertex z", vertex.z)) {
        return false;
      }
      if (object != nullptr) object->objectVertices[k] = vertex;
    }
    if (!in_.skipLabel()) return false;
    for (int32_t j = 0; j < faceCount; ++j) {
      if (!readFace(vertexCount)) return false;
      if (object != nullptr) linkCorners(*object, object->faces[j]);
    }
    // Without it (short of memory) the passes follow the corner pointers.
    if (object != nullptr) object->lean = makeLeanFaces(*object);
    return true;
  }

  // Reads one face entry into `face_` and `cornerIndex_`.
  bool readFace(int32_t vertexCount) {
    int32_t entry = 0;
    face_ = Face{};
    if (!in_.readInteger("a face entry number", entry) || !in_.skipLabel() ||
        !in_.readInteger("a corner count", face_.cornerCount) ||
        !in_.readInteger("a face attribute", face_.attributeA)) {
      return false;
    }
    // Any count but 3 brings a fourth index, a count of 7 included.
    const int corners = face_.cornerCount == 3 ? 3 : 4;
    for (int c = 0; c < corners; ++c) {
      if (vertexCount == 0) {
        int32_t n = 0;
        if (!in_.readInteger("a corner index", n)) return false;
        in_.reportAtLastToken("expected a corner index, found " + std::to_string(n) +
                              ", but the object has no vertices");
        return false;
      }
      if (!in_.readInteger("a corner index", cornerIndex_[c], 0, vertexCount - 1)) return false;
    }
    return in_.readInteger("a face attribute", face_.attributeB);
  }

  void linkCorners(ModelObject& object, Face& face) {
    face.cornerCount = face_.cornerCount;
    face.attributeA = face_.attributeA;
    face.attributeB = face_.attributeB;
    // A three-cornered face keeps entry 3 null.
    const int corners = face.cornerCount == 3 ? 3 : 4;
    for (int c = 0; c < corners; ++c) {
      const int32_t n = cornerIndex_[c];
      face.objectCorners[c] = &object.objectVertices[n];
      face.viewCorners[c] = &object.viewVertices[n];
      face.screenCorners[c] = &object.screenVertices[n];
      face.normalCorners[c] = &object.vertexNormals[n];
    }
  }

  ModelReader& in_;
  bool build_;
  Face face_;
  int32_t cornerIndex_[4] = {};
};

}  // namespace

Model::Model(const char* fileName) {
  // Parsed as it is read: the check runs over what has come so far, cut
  // after its last white space so that no token is cut, and more is read
  // (twice as much each time) only when the check ran out of text with
  // every token good. A file wrong at its start fails at once, whatever its
  // size; nothing after the last face is read.
  std::string reason;
  std::FILE* file = platform::openDataFile(fileName, reason);
  if (file == nullptr) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: cannot open model file: %s\n", fileName, reason.c_str());
    build(fileName, nullptr);
    return;
  }
  std::string text;
  bool atEnd = false;
  for (size_t wanted = size_t{1} << 16;; wanted *= 2) {
    if (!readMore(fileName, file, text, wanted, atEnd)) {
      std::fclose(file);
      build(fileName, nullptr);
      return;
    }
    size_t usable = text.size();
    if (!atEnd) {
      const size_t space = text.find_last_of(" \t\n\v\f\r");
      if (space != std::string::npos) usable = space + 1;
    }
    const std::string_view view(text.data(), usable);
    ModelReader in(fileName, view);
    in.setQuiet(!atEnd);
    // The check pass stores nothing in the model.
    if (atEnd || ModelParser(in, false).readModel(*this) || !in.ranOut()) {
      std::fclose(file);
      build(fileName, &view);  // reports what is wrong, if anything
      return;
    }
  }
}

Model::Model(const char* fileName, std::string_view text) { build(fileName, &text); }

void Model::build(const char* fileName, const std::string_view* text) {
  bool loaded = text != nullptr;
  if (loaded) {
    ModelReader in(fileName, *text);
    loaded = ModelParser(in, false).readModel(*this);
    if (loaded) {
      in.restart();
      loaded = ModelParser(in, true).readModel(*this);
    }
  }
  if (!loaded) {
    // Nothing to draw and nothing left pointing anywhere; the demo carries on.
    platform::countLoadFailure(fileName);
    objectCount = 0;
    objects.reset(new (std::nothrow) ModelObject[1]);
  }
}

}  // namespace marshook
