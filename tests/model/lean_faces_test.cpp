// The lean form of an object's faces, as the loader derives it: corner
// indices, each vertex's faces in face and corner order, and no lean form
// where the corner links do not name the object's own vertices.

#include "model/lean_faces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model.h"
#include "support/headless_display.h"

namespace marshook {
namespace {

// Four vertices; face 2 names vertex 1 twice (a degenerate face still adds
// to a vertex once per corner), face 3 has four corners (its fourth is not
// drawn and adds nothing), vertex 3 is named only as that fourth corner.
const char kFaces[] =
    "1 piece vertices 5 faces 4 points\n"
    "0 : 0 0 0\n1 : 10 0 0\n2 : 0 10 0\n3 : 0 0 10\n4 : 5 5 5\n"
    "polygons\n"
    "0 : 3 0 0 1 2 0\n"
    "1 : 3 0 2 1 0 0\n"
    "2 : 3 0 1 4 1 0\n"
    "3 : 4 0 4 2 0 3 0\n";

std::vector<int32_t> facesOf(const LeanFaces& lean, int32_t v) {
  return {&lean.incidence[lean.incidenceStart[v]], &lean.incidence[lean.incidenceStart[v + 1]]};
}

TEST(LeanFacesTest, TheLoaderDerivesIndicesAndEachVertexsFacesInOrder) {
  const Model model(testing::writeScratchFile("faces.3d1", kFaces).c_str());
  ASSERT_EQ(model.objectCount, 1);
  const ModelObject& object = model.objects[0];
  ASSERT_NE(object.lean, nullptr);
  const LeanFaces& lean = *object.lean;
  EXPECT_EQ(lean.faceCount, 4);
  EXPECT_EQ(lean.vertexCount, 5);
  const std::vector<int32_t> corners(&lean.corners[0], &lean.corners[0] + 12);
  EXPECT_EQ(corners, (std::vector<int32_t>{0, 1, 2, 2, 1, 0, 1, 4, 1, 4, 2, 0}));
  const std::vector<std::vector<int32_t>> expected = {
      {0, 1, 3},     // vertex 0
      {0, 1, 2, 2},  // vertex 1: face 2 twice, corners 0 and 2
      {0, 1, 3},
      {},            // only a fourth corner
      {2, 3},
  };
  for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(facesOf(lean, v), expected[v]) << "vertex " << v;
}

TEST(LeanFacesTest, NoLeanFormWhereALinkNamesAnotherVertexOrArray) {
  Model model(testing::writeScratchFile("faces.3d1", kFaces).c_str());
  ModelObject& object = model.objects[0];
  Vec3 elsewhere;
  Face& face = object.faces[1];
  Vec3* const viewCorner = face.viewCorners[1];
  Vec3* const normalCorner = face.normalCorners[2];
  const struct {
    const char* what;
    Vec3** link;
    Vec3* to;
  } cases[] = {
      {"a view corner on another vertex", &face.viewCorners[1], &object.viewVertices[3]},
      {"a view corner outside the object", &face.viewCorners[1], &elsewhere},
      {"a normal corner on the spare element", &face.normalCorners[2], &object.vertexNormals[5]},
      {"an object corner that is null", &face.objectCorners[0], nullptr},
  };
  for (const auto& c : cases) {
    Vec3* const kept = *c.link;
    *c.link = c.to;
    EXPECT_EQ(makeLeanFaces(object), nullptr) << c.what;
    *c.link = kept;
  }
  EXPECT_EQ(face.viewCorners[1], viewCorner);
  EXPECT_EQ(face.normalCorners[2], normalCorner);
  EXPECT_NE(makeLeanFaces(object), nullptr) << "restored, the links are the loader's again";
}

}  // namespace
}  // namespace marshook
