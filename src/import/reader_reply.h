#pragma once

// What the mesh reader's child process sends back through its pipe, and the
// parent's parsing of it. The child holds a file nobody has checked; the
// parent trusts nothing in its reply but sizes it has checked against the
// bytes actually there, so a count can never make it allocate more than the
// reply's own length. No I/O and no assimp here: the fuzzer feeds
// parseReply() directly.
//
// The reply, in the machine's own byte order (both ends are one program):
//   "MHRP" version:u32 kind:u32
//   kind 1, an error: length:u32 text
//   kind 0, a scene:
//     flags:u32 (bit 0: an up axis is declared; bit 1: the walk stopped) upAxis:i32 upSign:i32
//     points lines polygons fromPolygons skippedNodes droppedPlacements: u64
//     meshCount:u32, then per mesh: vertexCount:u32 triangleCount:u32
//       vertexCount x 3 floats, triangleCount x 3 u32
//     placementCount:u32, then per placement: mesh:u32, 12 doubles (a row-major 3 x 4 transform)

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/read_scene.h"

namespace marshook::import {

// Expanding an instanced scene copies every mesh once per placement: beyond
// these sums the placements go to the fitting as they are.
struct ExpandLimits {
  int64_t triangles = 10'000'000;
  int64_t vertices = 10'000'000;
};

// One mesh as the file holds it, in its own units.
struct ReplyMesh {
  std::vector<float> positions;      // x, y, z per vertex
  std::vector<uint32_t> triangles;   // three corners per triangle
};

// A scene as the child sends it: meshes once each, and every place a node
// puts one of them.
struct ReplyScene {
  bool hasDeclaredUp = false;
  UpAxis declaredUp;
  int64_t points = 0, lines = 0, polygons = 0, fromPolygons = 0;
  int64_t skippedNodes = 0;       // in subtrees nested deeper than kMaxNodeDepth
  int64_t droppedPlacements = 0;  // beyond kMaxPlacements
  bool walkStopped = false;       // kMaxNodeVisits reached: the rest of the graph unseen
  std::vector<ReplyMesh> meshes;
  std::vector<Instance> placements;
};

// The child's walk of the node graph stops at these.
constexpr int kMaxNodeDepth = 1000;
constexpr int64_t kMaxPlacements = 2'000'000;
constexpr int64_t kMaxNodeVisits = 10'000'000;

// The child's side: the bytes of a reply.
std::string encodeError(std::string_view text);
std::string encodeScene(const ReplyScene& scene);

// Pieces of encodeScene, for a child that writes meshes straight from the
// library's own arrays instead of copying them into a ReplyScene first.
void appendSceneHeader(std::string& out, const ReplyScene& counts, uint32_t meshCount);
void appendMesh(std::string& out, const float* positions, uint32_t vertexCount, const uint32_t* triangles,
                uint32_t triangleCount);
void appendPlacements(std::string& out, const std::vector<Instance>& placements);

// The parent's side. True with `scene` filled (expanded into scene.meshes
// within `limits`, or as scene.instancedMeshes and scene.instances beyond
// them, with a line in scene.notes for what was skipped or not expanded);
// false with `error` set, either the child's own error ("cannot read: ...")
// or what is wrong with the reply.
bool parseReply(std::string_view reply, const ExpandLimits& limits, Scene& scene, std::string& error);

}  // namespace marshook::import
