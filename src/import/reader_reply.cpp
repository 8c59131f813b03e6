/*
 * Turns a scene or an error into the bytes one process sends another, and turns those bytes back
 * into a Scene. The append functions write untagged fields one after another and parseScene reads
 * them in the same order, so a change on one side needs its match on the other. Going in,
 * parseReply checks the heading, lets parseScene fill a ReplyScene through a Cursor, and hands
 * that to toScene, which either copies meshes out per placement or passes the placements on. The
 * caller's Scene is touched after the whole reply has passed its checks.
 */
#include "import/reader_reply.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace marshook::import {
namespace {

constexpr char kMagic[4] = {'M', 'H', 'R', 'P'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kKindScene = 0;
constexpr uint32_t kKindError = 1;
constexpr uint32_t kFlagDeclaredUp = 1;
constexpr uint32_t kFlagWalkStopped = 2;
// The child's error text goes on the user's one line: no longer than this.
constexpr size_t kMaxErrorText = 400;
// 4 + 96 = 100 bytes, summed by field because the reply is packed: sizeof(Instance) could count
// padding that appendPlacements does not write.
constexpr size_t kPlacementBytes = sizeof(uint32_t) + 12 * sizeof(double);

template <typename T>
void put(std::string& out, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads from the reply front to back; every read is checked against what
// is left, and a failed read leaves the cursor failed for good.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  template <typename T>
  bool get(T& value) {
    if (failed_ || left() < sizeof(T)) return fail();
    // Copied rather than read through a pointer: fields are packed, so at_ may not be aligned for
    // T.
    std::memcpy(&value, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return true;
  }
  // `count` items of `size` bytes each are still there.
  bool holds(uint64_t count, size_t size) {
    // Divides instead of multiplying, so a huge count cannot overflow into a small product. With
    // 100 bytes left and items of 12, a count of 8 passes and 9 fails. Nothing is consumed.
    if (failed_ || count > left() / size) return fail();
    return true;
  }
  bool getArray(void* out, size_t bytes) {
    if (failed_ || left() < bytes) return fail();
    if (bytes > 0) std::memcpy(out, bytes_.data() + at_, bytes);
    at_ += bytes;
    return true;
  }
  // The view points into the reply and lasts as long as those bytes do. A failed take and a take
  // of zero bytes both give an empty view; failed() tells them apart.
  std::string_view take(size_t bytes) {
    if (failed_ || left() < bytes) {
      fail();
      return {};
    }
    const std::string_view part = bytes_.substr(at_, bytes);
    at_ += bytes;
    return part;
  }
  size_t left() const { return bytes_.size() - at_; }
  bool failed() const { return failed_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  std::string_view bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

// Refuses values past the int64_t maximum, which the cast would turn negative. Such a refusal does
// not mark the cursor failed, so callers must heed the return value.
bool getCount(Cursor& in, int64_t& count) {
  uint64_t raw;
  if (!in.get(raw) || raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  count = static_cast<int64_t>(raw);
  return true;
}

// The library's words, made fit for one line of a terminal.
std::string oneLine(std::string_view text) {
  std::string line;
  for (const char c : text.substr(0, kMaxErrorText)) {
    const unsigned char u = static_cast<unsigned char>(c);
    line += u < 0x20 || u == 0x7f ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Sizes each vector after holds() has found the bytes for it. On false the reply may be half
// filled, and parseReply drops it.
bool parseScene(Cursor& in, ReplyScene& reply) {
  uint32_t flags;
  int32_t axis, sign;
  if (!in.get(flags) || !in.get(axis) || !in.get(sign)) return false;
  reply.hasDeclaredUp = (flags & kFlagDeclaredUp) != 0;
  reply.walkStopped = (flags & kFlagWalkStopped) != 0;
  if (reply.hasDeclaredUp) {
    if (axis < 0 || axis > 2 || (sign != 1 && sign != -1)) return false;
    reply.declaredUp = {axis, sign};
  }
  for (int64_t* count : {&reply.points, &reply.lines, &reply.polygons, &reply.fromPolygons, &reply.skippedNodes,
                         &reply.droppedPlacements}) {
    if (!getCount(in, *count)) return false;
  }
  uint32_t meshCount;
  // A mesh takes at least its two counts, 8 bytes: with 80 bytes left, a meshCount of 11 is
  // refused before the resize.
  if (!in.get(meshCount) || !in.holds(meshCount, 2 * sizeof(uint32_t))) return false;
  reply.meshes.resize(meshCount);
  for (ReplyMesh& mesh : reply.meshes) {
    uint32_t vertices, triangles;
    if (!in.get(vertices) || !in.get(triangles) || !in.holds(vertices, 3 * sizeof(float))) return false;
    // size_t{3} keeps the product out of 32-bit arithmetic, where 3 x 1,500,000,000 would wrap.
    mesh.positions.resize(size_t{3} * vertices);
    if (!in.getArray(mesh.positions.data(), mesh.positions.size() * sizeof(float))) return false;
    if (!in.holds(triangles, 3 * sizeof(uint32_t))) return false;
    mesh.triangles.resize(size_t{3} * triangles);
    if (!in.getArray(mesh.triangles.data(), mesh.triangles.size() * sizeof(uint32_t))) return false;
  }
  uint32_t placementCount;
  if (!in.get(placementCount) || !in.holds(placementCount, kPlacementBytes)) return false;
  reply.placements.resize(placementCount);
  for (Instance& placement : reply.placements) {
    // toScene indexes reply.meshes with this number unchecked, so a bad one must be refused here:
    // with 3 meshes, 0 to 2 pass.
    if (!in.get(placement.mesh) || placement.mesh >= meshCount) return false;
    if (!in.getArray(placement.transform.data(), sizeof placement.transform)) return false;
  }
  return in.left() == 0;
}

// Needs a corner count divisible by 3, as parseScene's resize gives: the copy takes the length of
// `corners`, and a remainder would run past the triples. Six corners become two triangles.
std::vector<std::array<uint32_t, 3>> triangleList(const std::vector<uint32_t>& corners) {
  std::vector<std::array<uint32_t, 3>> triangles(corners.size() / 3);
  if (!triangles.empty()) std::memcpy(triangles.data(), corners.data(), corners.size() * sizeof(uint32_t));
  return triangles;
}

// A mesh where one placement puts it.
Mesh placed(const ReplyMesh& source, const std::array<double, 12>& t) {
  Mesh mesh;
  const size_t vertices = source.positions.size() / 3;
  mesh.positions.resize(vertices);
  for (size_t v = 0; v < vertices; ++v) {
    const double x = source.positions[3 * v], y = source.positions[3 * v + 1], z = source.positions[3 * v + 2];
    for (int i = 0; i < 3; ++i) {
      // Row i starts at t[4 * i] and ends in its shift. With row 0 as {2, 0, 0, 5}, x = 3 lands at
      // 2 * 3 + 5 = 11.
      mesh.positions[v][i] = t[4 * i] * x + t[4 * i + 1] * y + t[4 * i + 2] * z + t[4 * i + 3];
    }
  }
  mesh.triangles = triangleList(source.triangles);
  return mesh;
}

// Lines on what the walk of the node graph left out.
std::vector<std::string> notesOn(const ReplyScene& reply) {
  std::vector<std::string> notes;
  if (reply.skippedNodes > 0) {
    notes.push_back("skipped " + plural(reply.skippedNodes, "node", "nodes") + " nested deeper than " +
                          plural(kMaxNodeDepth, "level", "levels"));
  }
  if (reply.walkStopped) {
    notes.push_back("stopped walking the scene's nodes after " +
                          plural(kMaxNodeVisits, "node", "nodes") + ": the rest are left out");
  }
  if (reply.droppedPlacements > 0) {
    notes.push_back("left out " + plural(reply.droppedPlacements, "placement", "placements") +
                          " of meshes beyond the first " + plural(kMaxPlacements, "placement", "placements"));
  }

  return notes;
}

void toScene(ReplyScene&& reply, const ExpandLimits& limits, Scene& scene) {
  scene.format = "assimp";
  scene.points = reply.points;
  scene.lines = reply.lines;
  scene.polygons = reply.polygons;
  scene.fromPolygons = reply.fromPolygons;
  scene.hasDeclaredUp = reply.hasDeclaredUp;
  scene.declaredUp = reply.declaredUp;
  scene.notes = notesOn(reply);

  // Counted before anything is copied: at most 2^32 placements of meshes
  // of at most 2^32 triangles each, so the sums cannot overflow.
  int64_t triangles = 0, vertices = 0;
  // A mesh counts once per placement: 1,000 triangles placed 20,000 times make 20,000,000, over
  // the default limit of 10,000,000.
  for (const Instance& p : reply.placements) {
    triangles += static_cast<int64_t>(reply.meshes[p.mesh].triangles.size() / 3);
    vertices += static_cast<int64_t>(reply.meshes[p.mesh].positions.size() / 3);
  }
  if (triangles <= limits.triangles && vertices <= limits.vertices) {
    scene.meshes.reserve(reply.placements.size());
    for (const Instance& p : reply.placements) scene.meshes.push_back(placed(reply.meshes[p.mesh], p.transform));
    return;
  }
  // When both sums are over, the note speaks of triangles.
  const bool tooMany = triangles > limits.triangles;
  const char* one = tooMany ? "triangle" : "vertex";
  const char* many = tooMany ? "triangles" : "vertices";
  scene.notes.push_back("the scene places " + plural(static_cast<int64_t>(reply.meshes.size()), "mesh", "meshes") +
                        " " + plural(static_cast<int64_t>(reply.placements.size()), "time", "times") + ", " +
                        plural(tooMany ? triangles : vertices, one, many) + " in all: more than the " +
                        plural(tooMany ? limits.triangles : limits.vertices, one, many) +
                        " expanded one by one, so the placements are fitted as they are");
  scene.instancedMeshes.reserve(reply.meshes.size());
  // Meshes keep their order, unplaced ones included, because Instance::mesh is an index into this
  // list.
  for (ReplyMesh& mesh : reply.meshes) {
    Mesh own;
    own.positions.resize(mesh.positions.size() / 3);
    for (size_t v = 0; v < own.positions.size(); ++v) {
      own.positions[v] = {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
    }
    own.triangles = triangleList(mesh.triangles);
    scene.instancedMeshes.push_back(std::move(own));
    mesh = ReplyMesh();  // one copy at a time
  }
  scene.instances = std::move(reply.placements);
}

}  // namespace

// Cuts the text to the length parseReply accepts; a longer one would be taken for damage and its
// reason lost.
std::string encodeError(std::string_view text) {
  std::string out(kMagic, sizeof kMagic);
  put(out, kVersion);
  put(out, kKindError);
  const std::string_view shown = text.substr(0, kMaxErrorText);
  put(out, static_cast<uint32_t>(shown.size()));
  out.append(shown);
  return out;
}

// Starts a scene reply. Exactly meshCount calls of appendMesh must follow, then one of
// appendPlacements, or parseScene misreads the rest. The meshes and placements inside `counts` are
// not looked at.
void appendSceneHeader(std::string& out, const ReplyScene& counts, uint32_t meshCount) {
  out.append(kMagic, sizeof kMagic);
  put(out, kVersion);
  put(out, kKindScene);
  put(out, (counts.hasDeclaredUp ? kFlagDeclaredUp : 0u) | (counts.walkStopped ? kFlagWalkStopped : 0u));
  put(out, static_cast<int32_t>(counts.declaredUp.axis));
  put(out, static_cast<int32_t>(counts.declaredUp.sign));
  // This order must match the list in parseScene: two swapped counts would still parse, with wrong
  // values.
  for (const int64_t count : {counts.points, counts.lines, counts.polygons, counts.fromPolygons, counts.skippedNodes,
                              counts.droppedPlacements}) {
    put(out, static_cast<uint64_t>(count));
  }
  put(out, meshCount);
}

// Both counts are in whole items, so `positions` holds 3 x vertexCount floats and `triangles` 3 x
// triangleCount indices. With a count of zero its pointer is not read.
void appendMesh(std::string& out, const float* positions, uint32_t vertexCount, const uint32_t* triangles,
                uint32_t triangleCount) {
  put(out, vertexCount);
  put(out, triangleCount);
  if (vertexCount > 0) out.append(reinterpret_cast<const char*>(positions), size_t{3} * vertexCount * sizeof(float));
  if (triangleCount > 0) {
    out.append(reinterpret_cast<const char*>(triangles), size_t{3} * triangleCount * sizeof(uint32_t));
  }
}

void appendPlacements(std::string& out, const std::vector<Instance>& placements) {
  put(out, static_cast<uint32_t>(placements.size()));
  for (const Instance& p : placements) {
    put(out, p.mesh);
    out.append(reinterpret_cast<const char*>(p.transform.data()), sizeof p.transform);
  }
}

std::string encodeScene(const ReplyScene& scene) {
  std::string out;
  appendSceneHeader(out, scene, static_cast<uint32_t>(scene.meshes.size()));
  for (const ReplyMesh& mesh : scene.meshes) {
    appendMesh(out, mesh.positions.data(), static_cast<uint32_t>(mesh.positions.size() / 3), mesh.triangles.data(),
               static_cast<uint32_t>(mesh.triangles.size() / 3));
  }
  appendPlacements(out, scene.placements);
  return out;
}

// False leaves `scene` as it was. The error text is copied out of the reply, so the bytes need not
// outlive the call.
bool parseReply(std::string_view reply, const ExpandLimits& limits, Scene& scene, std::string& error) {
  Cursor in(reply);
  const std::string_view magic = in.take(sizeof kMagic);
  uint32_t version = 0, kind = 0;
  if (magic != std::string_view(kMagic, sizeof kMagic) || !in.get(version) || version != kVersion ||
      !in.get(kind)) {
    error = "the mesh reader's reply is damaged";
    return false;
  }
  if (kind == kKindError) {
    uint32_t length;
    if (in.get(length) && length <= kMaxErrorText) {
      const std::string_view text = in.take(length);
      // The text must end the reply exactly; a bad length or trailing bytes fall through to the
      // damage message.
      if (!in.failed() && in.left() == 0) {
        error = oneLine(text);
        // An empty error from readModelFile means the loader has already spoken; here nothing has,
        // so the text must not stay empty.
        if (error.empty()) error = "cannot read: the mesh reader gave no reason";
        return false;
      }
    }
    error = "the mesh reader's reply is damaged";
    return false;
  }
  ReplyScene parsed;
  if (kind != kKindScene || !parseScene(in, parsed)) {
    error = "the mesh reader's reply is damaged";
    return false;
  }
  // Meshes may have arrived with nothing placing them. The notes are joined on because skipped
  // nodes or a stopped walk may be the reason.
  if (parsed.placements.empty()) {
    error = "no meshes in the scene";
    for (const std::string& note : notesOn(parsed)) error += "; " + note;
    return false;
  }
  toScene(std::move(parsed), limits, scene);
  return true;
}

}  // namespace marshook::import
