// The parent's side of the mesh reader's reply: what a whole reply gives,
// and that a reply cut short or with a count that lies is refused before
// anything is allocated for it.

#include "import/reader_reply.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marshook::import {
namespace {

// Two meshes, the triangle placed twice (once moved and scaled), the quad once.
ReplyScene twoMeshes() {
  // Every number here is picked so that a mix-up shows: the four counts 3, 2, 1 and 2 are
  // near-distinct, the two meshes differ in size, and the middle placement both scales and moves.
  // The tests below rely on this exact layout for their byte offsets and totals.
  ReplyScene scene;
  scene.hasDeclaredUp = true;
  scene.declaredUp = {1, -1};
  scene.points = 3;
  scene.lines = 2;
  scene.polygons = 1;
  scene.fromPolygons = 2;
  // Positions are flat x, y, z runs and triangles are flat index triples: nine floats make three
  // corners, and the twelve of the next mesh make four, shared by two triangles.
  scene.meshes.push_back({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}});
  scene.meshes.push_back({{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 0, 2, 3}});
  Instance moved;
  // Three rows of four, with the translation last in each row, so elements 3, 7 and 11 hold 10, 20
  // and 30.
  moved.transform = {2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 2, 30};
  scene.placements = {Instance{}, moved, Instance{1, {}}};
  // The braces above leave this transform zeroed, which would collapse the quad to a point, so it
  // takes the default one of a fresh Instance.
  scene.placements[2].transform = Instance{}.transform;
  return scene;
}

TEST(ReaderReplyTest, AWholeReplyExpandsEachPlacement) {
  Scene scene;
  std::string error;
  ASSERT_TRUE(parseReply(encodeScene(twoMeshes()), ExpandLimits(), scene, error)) << error;
  ASSERT_EQ(scene.meshes.size(), 3u);
  EXPECT_TRUE(scene.instances.empty());
  // Corner (1, 0, 0) of the moved triangle: 2 * 1 + 10 = 12, 2 * 0 + 20 = 20, 2 * 0 + 30 = 30.
  EXPECT_EQ(scene.meshes[1].positions[1], (std::array<double, 3>{12, 20, 30}));
  EXPECT_EQ(scene.meshes[1].triangles, (std::vector<std::array<uint32_t, 3>>{{0, 1, 2}}));
  EXPECT_EQ(scene.meshes[2].triangles.size(), 2u);
  EXPECT_EQ(scene.points, 3);
  EXPECT_EQ(scene.lines, 2);
  EXPECT_EQ(scene.polygons, 1);
  EXPECT_EQ(scene.fromPolygons, 2);
  EXPECT_TRUE(scene.hasDeclaredUp);
  EXPECT_EQ(scene.declaredUp.axis, 1);
  EXPECT_EQ(scene.declaredUp.sign, -1);
  EXPECT_TRUE(scene.notes.empty());
}

TEST(ReaderReplyTest, BeyondTheCapThePlacementsStayAsTheyAre) {
  ReplyScene reply = twoMeshes();
  reply.skippedNodes = 5;
  reply.droppedPlacements = 7;
  Scene scene;
  std::string error;
  // The limits are triangles first, then vertices. Placements count each time they use a mesh: 1 +
  // 1 + 2 = 4 triangles exceed 3, while 3 + 3 + 4 = 10 vertices stay below 100.
  ASSERT_TRUE(parseReply(encodeScene(reply), ExpandLimits{3, 100}, scene, error)) << error;
  EXPECT_TRUE(scene.meshes.empty());
  // Unexpanded, each mesh is kept once with its corners untransformed, and the three placements
  // refer to them.
  ASSERT_EQ(scene.instancedMeshes.size(), 2u);
  ASSERT_EQ(scene.instances.size(), 3u);
  EXPECT_EQ(scene.instances[1].transform[3], 10);
  EXPECT_EQ(scene.instancedMeshes[1].positions[2], (std::array<double, 3>{1, 1, 0}));
  EXPECT_EQ(scene.notes, (std::vector<std::string>{
                             "skipped 5 nodes nested deeper than 1,000 levels",
                             "left out 7 placements of meshes beyond the first 2,000,000 placements",
                             "the scene places 2 meshes 3 times, 4 triangles in all: more than the 3 triangles "
                             "expanded one by one, so the placements are fitted as they are"}));

  // The vertices are capped as well: a mesh of many vertices and few triangles.
  Scene byVertices;
  // Now the 4 triangles fit within 100 and the 10 vertices exceed 5, so the note must name the
  // vertices.
  ASSERT_TRUE(parseReply(encodeScene(twoMeshes()), ExpandLimits{100, 5}, byVertices, error)) << error;
  EXPECT_EQ(byVertices.instances.size(), 3u);
  EXPECT_EQ(byVertices.notes, (std::vector<std::string>{
                                  "the scene places 2 meshes 3 times, 10 vertices in all: more than the 5 vertices "
                                  "expanded one by one, so the placements are fitted as they are"}));
}

TEST(ReaderReplyTest, TheReadersOwnErrorComesBackAsOneLine) {
  Scene scene;
  std::string error;
  // The newline and the tab inside the text each become a space, and the newline at the end goes.
  EXPECT_FALSE(parseReply(encodeError("cannot read: line 3\nunexpected\ttoken\n"), ExpandLimits(), scene, error));
  EXPECT_EQ(error, "cannot read: line 3 unexpected token");

  // A well-formed reply without meshes is still a failure, and its message carries the skipped
  // nodes that may explain why nothing was left.
  ReplyScene empty;
  empty.skippedNodes = 9001;
  EXPECT_FALSE(parseReply(encodeScene(empty), ExpandLimits(), scene, error));
  EXPECT_EQ(error, "no meshes in the scene; skipped 9,001 nodes nested deeper than 1,000 levels");
}

// Where each count sits in the reply of twoMeshes(): after the magic, the
// version, the kind, the flags, the axis, six counts.
constexpr size_t kMeshCountAt = 4 + 4 + 4 + 4 + 8 + 6 * 8;

// Overwrites four bytes in place and keeps the length, so the reply is wrong only in that value.
// The caller keeps at + 4 within the string; memcpy makes any alignment of `at` acceptable.
void putAt(std::string& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, sizeof value); }

TEST(ReaderReplyTest, ADamagedReplyIsRefused) {
  const std::string whole = encodeScene(twoMeshes());
  // The first mesh follows the mesh count directly: its vertex count, then four bytes on its
  // triangle count.
  const size_t firstVertexCount = kMeshCountAt + 4;
  // Counted back from the end, so the sizes of the meshes do not matter: the placement count, then
  // three records of a 4-byte mesh index and twelve 8-byte numbers, 4 + 300 = 304 bytes in all.
  // Index 2 in the first record is one past the last of the two meshes.
  const size_t placementsAt = whole.size() - 4 - 3 * (4 + 96);
  const struct {
    const char* name;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"another magic", [](std::string& b) { b[0] = 'X'; }},
      {"a later version", [](std::string& b) { putAt(b, 4, 2); }},
      {"an unknown kind", [](std::string& b) { putAt(b, 8, 7); }},
      {"up along a fourth axis", [](std::string& b) { putAt(b, 16, 3); }},
      {"a count beyond 2^63", [](std::string& b) { std::memset(b.data() + 24, 0xff, 8); }},
      {"four billion meshes", [](std::string& b) { putAt(b, kMeshCountAt, 0xffffffffu); }},
      {"four billion vertices", [&](std::string& b) { putAt(b, firstVertexCount, 0xffffffffu); }},
      {"four billion triangles", [&](std::string& b) { putAt(b, firstVertexCount + 4, 0xffffffffu); }},
      {"four billion placements", [&](std::string& b) { putAt(b, placementsAt, 0xffffffffu); }},
      {"a placement of a mesh not sent", [&](std::string& b) { putAt(b, placementsAt + 4, 2); }},
      {"a byte too many", [](std::string& b) { b += '\0'; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one kind of damage cannot hide behind another.
    std::string bytes = whole;
    c.damage(bytes);
    Scene scene;
    std::string error;
    EXPECT_FALSE(parseReply(bytes, ExpandLimits(), scene, error));
    EXPECT_EQ(error, "the mesh reader's reply is damaged");
  }
  // Cut short anywhere.
  for (size_t size = 0; size < whole.size(); ++size) {
    // Every proper prefix is tried, from the empty reply to the one lacking just its last byte.
    Scene scene;
    std::string error;
    EXPECT_FALSE(parseReply(std::string_view(whole).substr(0, size), ExpandLimits(), scene, error)) << size;
  }
}

}  // namespace
}  // namespace marshook::import
