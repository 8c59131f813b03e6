// Feeds arbitrary bytes to the .3d1 loader. Besides the sanitizers it checks
// that every model is either empty or fully linked, and that it is exactly
// the model that the standard library's own "%d" and "%s" reading finds.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "input_file.h"
#include "model/model.h"

namespace marshook::fuzz {
namespace {

// Upper limit for the object, vertex and face counts. A file above it is rejected here, and the
// comparison then demands an empty model from the loader too.
constexpr long kMaxCount = 1'000'000;

// Corners are vertex indices within the object, with -1 for an entry that the face does not use.
struct ReferenceFace {
  long cornerCount, attributeA, attributeB;
  long corners[4];
};

struct ReferenceObject {
  std::vector<Vec3> vertices;
  std::vector<ReferenceFace> faces;
};

// The file read token by token with fscanf, checked the same way.
class Reference {
 public:
  // The file is borrowed: the caller opens it and closes it after reading.
  explicit Reference(std::FILE* file) : file_(file) {}

  // Reads in file order and gives up at the first token that does not fit. On false, objects may
  // hold a partly read object, so its content counts only after true. A count of 0 succeeds with
  // no objects, and whatever follows the last object is not read.
  bool read(std::vector<ReferenceObject>& objects) {
    long objectCount;
    if (!integer(objectCount, 0, kMaxCount)) return false;
    for (long i = 0; i < objectCount; ++i) {
      ReferenceObject& o = objects.emplace_back();
      long vertexCount, faceCount, ignored, x, y, z;
      if (!label() || !label() || !integer(vertexCount, 0, kMaxCount) || !label() ||
          !integer(faceCount, 0, kMaxCount) || !label()) {
        return false;
      }
      for (long k = 0; k < vertexCount; ++k) {
        // The leading number must parse as an integer, but its value is not used: vertices are
        // numbered by their order in the file.
        if (!integer(ignored) || !label() || !integer(x) || !integer(y) || !integer(z)) return false;
        o.vertices.push_back({int32_t(x), int32_t(y), int32_t(z)});
      }
      if (!label()) return false;
      for (long j = 0; j < faceCount; ++j) {
        ReferenceFace f{0, 0, 0, {-1, -1, -1, -1}};
        if (!integer(ignored) || !label() || !integer(f.cornerCount) || !integer(f.attributeA)) {
          return false;
        }
        // Only a corner count of exactly 3 means three indices; any other value, even 0 or 7, is
        // followed by four.
        for (int c = 0; c < (f.cornerCount == 3 ? 3 : 4); ++c) {
          // With no vertices the range is 0 to -1, so an object without vertices cannot have a
          // face.
          if (!integer(f.corners[c], 0, vertexCount - 1)) return false;
        }
        if (!integer(f.attributeB)) return false;
        o.faces.push_back(f);
      }
    }
    return true;
  }

 private:
  // A suppressed conversion is not counted, so success returns 0; only the end of the input gives
  // EOF. Any run of characters other than white space passes as a label.
  bool label() { return std::fscanf(file_, "%*s") != EOF; }

  // "%ld" reads the same characters as "%d" and saturates instead of
  // overflowing, so a value outside 32 bits shows as one.
  bool integer(long& value, long low = INT32_MIN, long high = INT32_MAX) {
    // The result is 0 for text that is no number and EOF at the end of the input, so both fail.
    // With a 64-bit long, 4294967301 arrives whole and is refused instead of wrapping to 5.
    return std::fscanf(file_, "%ld", &value) == 1 && value >= low && value <= high;
  }

  std::FILE* file_;
};

// Verifies the structure that a loaded model must have, whatever the file held: arrays present,
// working data zero, corner pointers inside their own object, and one spare empty record behind
// the last object.
void checkLinks(const Model& model) {
  if (model.objects == nullptr) {
    if (model.objectCount != 0) fail("objects missing");
    return;
  }
  for (int32_t i = 0; i < model.objectCount; ++i) {
    const ModelObject& o = model.objects[i];
    if (o.vertexCount < 0 || o.faceCount < 0) fail("negative count");
    if (!o.objectVertices || !o.viewVertices || !o.screenVertices || !o.vertexNormals) {
      fail("vertex array missing");
    }
    if (o.faceCount > 0 && !o.faces) fail("face array missing");
    // The bound is inclusive because each array has a spare entry behind its last vertex.
    for (int32_t k = 0; k <= o.vertexCount; ++k) {
      if (o.viewVertices[k] != Vec3{} || o.screenVertices[k] != Vec3{} ||
          o.vertexNormals[k] != Vec3{}) {
        fail("working vertex not zero");
      }
    }
    // Only the spare entry is tested in this array, as the ones before it hold the file's
    // coordinates.
    if (o.objectVertices[o.vertexCount] != Vec3{}) fail("spare vertex not zero");
    for (int32_t j = 0; j < o.faceCount; ++j) {
      const Face& f = o.faces[j];
      if (f.normal != Vec3{}) fail("face normal not zero");
      const int corners = f.cornerCount == 3 ? 3 : 4;
      for (int c = 0; c < 4; ++c) {
        const Vec3* p[4] = {f.objectCorners[c], f.viewCorners[c], f.screenCorners[c],
                            f.normalCorners[c]};
        const Vec3* base[4] = {o.objectVertices.get(), o.viewVertices.get(),
                               o.screenVertices.get(), o.vertexNormals.get()};
        // A corner is kept as four pointers, one into each vertex array, and they must name the
        // same vertex: if the first is objectVertices + 2, the second must be viewVertices + 2.
        // The spare entry is not a valid target.
        for (int a = 0; a < 4; ++a) {
          if (c >= corners) {
            if (p[a] != nullptr) fail("entry 3 of a triangle set");
            continue;
          }
          if (p[a] < base[a] || p[a] >= base[a] + o.vertexCount) fail("corner outside its array");
          if (p[a] - base[a] != p[0] - base[0]) fail("corner arrays disagree");
        }
      }
    }
  }
  // The array holds objectCount + 1 records, so this index is valid even for a count of 0.
  const ModelObject& spare = model.objects[model.objectCount];
  if (spare.vertexCount != 0 || spare.faceCount != 0 || spare.faces || spare.objectVertices ||
      spare.viewVertices || spare.screenVertices || spare.vertexNormals) {
    fail("spare object record not empty");
  }
}

void compareWithReference(const Model& model, const uint8_t* data, size_t size) {
  // fscanf stops at nothing the loader does not, except a zero byte in some
  // C libraries; such files are only checked for their links.
  if (size == 0 || std::memchr(data, 0, size) != nullptr) return;
  // fmemopen takes a writable buffer, while the fuzzer's data is const.
  std::vector<char> copy(data, data + size);
  std::FILE* file = fmemopen(copy.data(), size, "r");
  if (file == nullptr) fail("fmemopen");
  std::vector<ReferenceObject> objects;
  const bool ok = Reference(file).read(objects);
  std::fclose(file);
  if (!ok) {
    if (model.objectCount != 0) fail("loaded a file that fscanf rejects");
    return;
  }
  if (model.objectCount != static_cast<int32_t>(objects.size())) fail("object count differs");
  for (size_t i = 0; i < objects.size(); ++i) {
    const ModelObject& o = model.objects[i];
    const ReferenceObject& r = objects[i];
    if (o.vertexCount != static_cast<int32_t>(r.vertices.size()) ||
        o.faceCount != static_cast<int32_t>(r.faces.size())) {
      fail("counts differ");
    }
    for (size_t k = 0; k < r.vertices.size(); ++k) {
      if (o.objectVertices[k] != r.vertices[k]) fail("vertex differs");
    }
    for (size_t j = 0; j < r.faces.size(); ++j) {
      const Face& f = o.faces[j];
      const ReferenceFace& rf = r.faces[j];
      if (f.cornerCount != rf.cornerCount || f.attributeA != rf.attributeA ||
          f.attributeB != rf.attributeB) {
        fail("face fields differ");
      }
      for (int c = 0; c < 4; ++c) {
        // Turns the pointer back into an index, and null into the -1 that an unused reference
        // corner holds, so triangles and four-cornered faces compare alike.
        const long n = f.objectCorners[c] == nullptr ? -1 : f.objectCorners[c] - o.objectVertices.get();
        if (n != rf.corners[c]) fail("corner differs");
      }
    }
  }
}

}  // namespace
}  // namespace marshook::fuzz

// The links are checked first, because the comparison follows the model's arrays and subtracts its
// corner pointers without testing them again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marshook;
  const Model model(fuzz::writeInputFile("model.3d1", data, size));
  fuzz::checkLinks(model);
  fuzz::compareWithReference(model, data, size);
  return 0;
}
