/*
 * Builds Model objects from small model texts and checks either the vertices, faces and corner
 * links that result, or the single line on stderr and the empty model that damaged text gives.
 * Most tests write the text to a scratch file, construct a Model from its path and compare
 * view(model) with literal values, since view turns corner pointers into vertex indices that can
 * be compared between loads. Where messages matter, the stderr capture has to begin before the
 * Model is constructed, because the constructor does the parsing and reporting. One test also uses
 * the constructor that is given the text itself, as the reference for reading from the path.
 */
#include "model/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless_display.h"

namespace marshook {
namespace {

using testing::writeScratchFile;

// The square pyramid: four triangular sides and a four-cornered base.
constexpr const char* kPyramid =
    "1\n"
    "pyramid vertices 5\n"
    "faces 5\n"
    "points\n"
    "0 : -50 -50 0\n"
    "1 : 50 -50 0\n"
    "2 : 50 50 0\n"
    "3 : -50 50 0\n"
    "4 : 0 0 80\n"
    "polygons\n"
    "0 : 3 0 0 1 4 0\n"
    "1 : 3 0 1 2 4 0\n"
    "2 : 3 0 2 3 4 0\n"
    "3 : 3 0 3 0 4 0\n"
    "4 : 4 0 3 2 1 0 0\n";

// What a loaded model says, with each corner as the vertex index it links
// to (-1 for a null entry), so that two loads can be compared.
struct FaceView {
  // Declared in the order of the expected literals. In the file attributeA stands before the
  // corner indices and attributeB after them, so "3 11 0 1 2 22" becomes {3, 11, 22, {0, 1, 2,
  // -1}}.
  int32_t cornerCount, attributeA, attributeB;
  int64_t corners[4];
  // The defaulted comparison covers all four corners, so a triangle only matches if its unused
  // fourth corner is -1.
  bool operator==(const FaceView&) const = default;
};

// Only the loaded data is kept here, in file order. The view, screen and normal arrays are not
// copied, so tests that care about their contents look at the Model directly.
struct ObjectView {
  std::vector<Vec3> vertices;
  std::vector<FaceView> faces;
  bool operator==(const ObjectView&) const = default;
};

// Pointer subtraction counts elements, not bytes: &array[3] gives 3. The subtraction is only
// defined while corner points into array, or just past its end.
int64_t cornerIndex(const Vec3* corner, const Vec3* array) {
  return corner == nullptr ? -1 : corner - array;
}

// Also checks that every corner's four pointers name the same vertex of
// the face's own object.
std::vector<ObjectView> view(const Model& model) {
  std::vector<ObjectView> objects;
  // Stops at objectCount, which leaves out the spare record behind the last object.
  for (int32_t i = 0; i < model.objectCount; ++i) {
    const ModelObject& o = model.objects[i];
    ObjectView v;
    // The end pointer is vertexCount elements on, so the spare element after the last vertex is
    // not copied. With no vertices the range is empty.
    v.vertices.assign(o.objectVertices.get(), o.objectVertices.get() + o.vertexCount);
    for (int32_t j = 0; j < o.faceCount; ++j) {
      const Face& f = o.faces[j];
      FaceView fv{f.cornerCount, f.attributeA, f.attributeB, {}};
      // All four slots are visited even for a triangle. Its fourth corner gives -1 in
      // objectCorners, and the three comparisons below then require null in the other pointer sets
      // too.
      for (int c = 0; c < 4; ++c) {
        const int64_t n = cornerIndex(f.objectCorners[c], o.objectVertices.get());
        EXPECT_EQ(cornerIndex(f.viewCorners[c], o.viewVertices.get()), n) << "face " << j;
        EXPECT_EQ(cornerIndex(f.screenCorners[c], o.screenVertices.get()), n) << "face " << j;
        EXPECT_EQ(cornerIndex(f.normalCorners[c], o.vertexNormals.get()), n) << "face " << j;
        // -1 is accepted for a null corner, but vertexCount itself is not: that would be the spare
        // element, which no face may use.
        EXPECT_TRUE(n >= -1 && n < o.vertexCount) << "face " << j << " corner " << c;
        fv.corners[c] = n;
      }
      v.faces.push_back(fv);
    }
    objects.push_back(v);
  }
  return objects;
}

// The Model dies on return, which is harmless to the result because the views hold copied vertices
// and plain indices, no pointers. Each call writes the same scratch name, so a caller cannot count
// on an earlier text still being there.
std::vector<ObjectView> load(const std::string& text) {
  const std::string path = writeScratchFile("m.3d1", text);
  const Model model(path.c_str());
  return view(model);
}

// What kPyramid has to load as. Its face line "0 : 3 0 0 1 4 0" is entry number, label, corner
// count 3, attribute 0, corners 0, 1 and 4, attribute 0, hence {3, 0, 0, {0, 1, 4, -1}}.
const std::vector<ObjectView> kPyramidView = {{
    {{-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}, {0, 0, 80}},
    {{3, 0, 0, {0, 1, 4, -1}},
     {3, 0, 0, {1, 2, 4, -1}},
     {3, 0, 0, {2, 3, 4, -1}},
     {3, 0, 0, {3, 0, 4, -1}},
     {4, 0, 0, {3, 2, 1, 0}}},
}};

// Accepts both forms of an empty model: no object array at all, or an array holding just the spare
// record. With a count of 0 that spare is objects[0], and it must be zero throughout, so that
// nothing of a half-read object shows.
void expectEmpty(const Model& model) {
  EXPECT_EQ(model.objectCount, 0);
  if (model.objects != nullptr) {
    const ModelObject& spare = model.objects[0];
    EXPECT_EQ(spare.vertexCount, 0);
    EXPECT_EQ(spare.faceCount, 0);
    EXPECT_EQ(spare.faces, nullptr);
    EXPECT_EQ(spare.objectVertices, nullptr);
    EXPECT_EQ(spare.viewVertices, nullptr);
    EXPECT_EQ(spare.screenVertices, nullptr);
    EXPECT_EQ(spare.vertexNormals, nullptr);
  }
}

TEST(ModelTest, LoadsThePyramid) {
  ::testing::internal::CaptureStderr();
  const std::string path = writeScratchFile("pyramid.3d1", kPyramid);
  const Model model(path.c_str());
  // Fetching the text also ends the capture. A good file has to load without a word.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Fatal on a mismatch, because the lines below index objects[0] as a loaded object.
  ASSERT_EQ(model.objectCount, 1);
  const ModelObject& o = model.objects[0];
  EXPECT_EQ(o.vertexCount, 5);
  EXPECT_EQ(o.faceCount, 5);
  EXPECT_EQ(view(model), kPyramidView);

  // The corners are the very elements of the four arrays.
  const Face& base = o.faces[4];
  // Face 4 lists its corners as 3, 2, 1, 0, so slot 0 is vertex 3, slot 1 is vertex 2, and so on.
  // Comparing addresses, not values, proves that a later write to a vertex is seen through the
  // face. Each of the four arrays is tried at a different slot.
  EXPECT_EQ(base.objectCorners[0], &o.objectVertices[3]);
  EXPECT_EQ(base.viewCorners[1], &o.viewVertices[2]);
  EXPECT_EQ(base.screenCorners[2], &o.screenVertices[1]);
  EXPECT_EQ(base.normalCorners[3], &o.vertexNormals[0]);
  // Faces 0 to 3 are the triangles, whose fourth slot is null in each pointer set.
  for (int j = 0; j < 4; ++j) {
    const Face& side = o.faces[j];
    EXPECT_EQ(side.objectCorners[3], nullptr);
    EXPECT_EQ(side.viewCorners[3], nullptr);
    EXPECT_EQ(side.screenCorners[3], nullptr);
    EXPECT_EQ(side.normalCorners[3], nullptr);
  }
}

TEST(ModelTest, WorkingArraysSparesAndTheSpareObjectAreZero) {
  const std::string path = writeScratchFile("pyramid.3d1", kPyramid);
  const Model model(path.c_str());
  ASSERT_EQ(model.objectCount, 1);
  const ModelObject& o = model.objects[0];
  // The bound is <= on purpose: each vertex array has vertexCount + 1 elements, so for the pyramid
  // k runs from 0 to 5 and the last pass reads the spare.
  for (int k = 0; k <= o.vertexCount; ++k) {
    EXPECT_EQ(o.viewVertices[k], Vec3{}) << k;
    EXPECT_EQ(o.screenVertices[k], Vec3{}) << k;
    EXPECT_EQ(o.vertexNormals[k], Vec3{}) << k;
  }
  // The object vertices hold the file's coordinates, so here only the spare element can be
  // expected to be zero.
  EXPECT_EQ(o.objectVertices[o.vertexCount], Vec3{});
  // Loading does not work out face normals; they start at zero.
  for (int j = 0; j < o.faceCount; ++j) EXPECT_EQ(o.faces[j].normal, Vec3{}) << j;

  // With an objectCount of 1, index 1 is the spare record. Reading it is valid only because the
  // array has one record more than the count.
  const ModelObject& spare = model.objects[1];
  EXPECT_EQ(spare.vertexCount, 0);
  EXPECT_EQ(spare.faceCount, 0);
  EXPECT_EQ(spare.faces, nullptr);
  EXPECT_EQ(spare.objectVertices, nullptr);
  EXPECT_EQ(spare.vertexNormals, nullptr);
}

// The same pyramid written in other ways that the grammar allows.
TEST(ModelTest, LayoutEntryNumbersAndLabelsDoNotMatter) {
  struct Case {
    const char* what;
    std::string text;
  };
  // An entry number only has to be an integer; the position in the list decides the index. With
  // entries numbered from 1, "1 : 3 0 0 1 4 0" still links to vertices 0, 1 and 4, because corner
  // indices count from 0. A label may be any token, even a number: in "1 7 -3 5 12 5 0" the labels
  // are 7, -3, 12 and the last 0, while 1, 5 and 5 are the object, vertex and face counts.
  const Case cases[] = {
      {"one line",
       "1 pyramid vertices 5 faces 5 points 0 : -50 -50 0 1 : 50 -50 0 2 : 50 50 0 3 : -50 50 0 "
       "4 : 0 0 80 polygons 0 : 3 0 0 1 4 0 1 : 3 0 1 2 4 0 2 : 3 0 2 3 4 0 3 : 3 0 3 0 4 0 "
       "4 : 4 0 3 2 1 0 0"},
      {"tabs, carriage returns and blank lines",
       "\r\n\t1\r\n\r\npyramid\tvertices\t5\r\nfaces\v5\fpoints\n\n0 : -50 -50 0\n1 : 50 -50 0\n"
       "2 : 50 50 0\n3 : -50 50 0\n4 : 0 0 80\npolygons\n0 : 3 0 0 1 4 0\n1 : 3 0 1 2 4 0\n"
       "2 : 3 0 2 3 4 0\n3 : 3 0 3 0 4 0\n4 : 4 0 3 2 1 0 0"},
      {"entry numbers from 1",
       "1 p v 5 f 5 pts 1 : -50 -50 0 2 : 50 -50 0 3 : 50 50 0 4 : -50 50 0 5 : 0 0 80 polys "
       "1 : 3 0 0 1 4 0 2 : 3 0 1 2 4 0 3 : 3 0 2 3 4 0 4 : 3 0 3 0 4 0 5 : 4 0 3 2 1 0 0"},
      {"entry numbers all 0 or out of order",
       "1 p v 5 f 5 pts 0 : -50 -50 0 0 : 50 -50 0 0 : 50 50 0 -7 : -50 50 0 99 : 0 0 80 polys "
       "4 : 3 0 0 1 4 0 3 : 3 0 1 2 4 0 +2 : 3 0 2 3 4 0 1 : 3 0 3 0 4 0 0 : 4 0 3 2 1 0 0"},
      {"numbers and symbols as labels",
       "1 7 -3 5 12 5 0 0 1 -50 -50 0 1 2 50 -50 0 2 3 50 50 0 3 4 -50 50 0 4 5 0 0 80 99 "
       "0 8 3 0 0 1 4 0 1 -1 3 0 1 2 4 0 2 +x 3 0 2 3 4 0 3 ::: 3 0 3 0 4 0 4 ~ 4 0 3 2 1 0 0"},
      {"entry numbers run into their labels, as \"%d\" then \"%s\" read them",
       "1 p v 5 f 5 pts 0: -50 -50 0 1: 50 -50 0 2: 50 50 0 3: -50 50 0 4: 0 0 80 polys "
       "0: 3 0 0 1 4 0 1: 3 0 1 2 4 0 2: 3 0 2 3 4 0 3: 3 0 3 0 4 0 4: 4 0 3 2 1 0 0"},
      {"leading zeros and plus signs",
       "001 p v +5 f 05 pts 0 : -050 -50 +0 1 : 50 -50 0 2 : 50 50 0 3 : -50 50 0 4 : 0 0 0080 "
       "polys 0 : 3 0 0 1 4 0 1 : 3 0 1 2 4 0 2 : 3 0 2 3 4 0 3 : 3 0 3 0 4 0 4 : 4 0 3 2 1 0 0"},
      {"text after the last face",
       std::string(kPyramid) + "5 : 3 0 9 9 9 0 and anything at all, never read \x01\xff"},
      {"labels far longer than 79 characters",
       "1 " + std::string(100000, 'p') + " v 5 f 5 " + std::string(300, '#') +
           " 0 : -50 -50 0 1 : 50 -50 0 2 : 50 50 0 3 : -50 50 0 4 : 0 0 80 polys "
           "0 : 3 0 0 1 4 0 1 : 3 0 1 2 4 0 2 : 3 0 2 3 4 0 3 : 3 0 3 0 4 0 4 : 4 0 3 2 1 0 0"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    // A mismatch here is not fatal, so the capture is still closed below before the next case
    // opens one; gtest allows only one stderr capture at a time.
    EXPECT_EQ(load(c.text), kPyramidView) << c.what;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
  }
}

// A corner count of 3 reads three indices and leaves the fourth corner null. Other counts, 0, 5
// and negative ones included, read four, and the count itself is kept as written.
TEST(ModelTest, OnlyCornerCountThreeReadsThreeIndices) {
  struct Case {
    const char* faceTokens;  // after the entry number and label
    FaceView face;
  };
  // The attributes 11 and 22 lie outside the valid indices 0 to 3. If a count of 5 read five
  // indices, 22 would be taken for a corner and the load would fail.
  const Case cases[] = {
      {"3 11 0 1 2 22", {3, 11, 22, {0, 1, 2, -1}}},
      {"4 11 0 1 2 3 22", {4, 11, 22, {0, 1, 2, 3}}},
      {"0 11 3 2 1 0 22", {0, 11, 22, {3, 2, 1, 0}}},
      {"5 11 0 1 2 3 22", {5, 11, 22, {0, 1, 2, 3}}},
      {"-3 11 0 1 2 3 22", {-3, 11, 22, {0, 1, 2, 3}}},
      {"7 11 0 0 0 0 22", {7, 11, 22, {0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    // A second face after it shows that exactly the right tokens were used.
    const std::string text = std::string("1 o v 4 f 2 p 0 a 0 0 0 1 b 1 0 0 2 c 0 1 0 3 d 0 0 1 f ") +
                             "0 x " + c.faceTokens + " 1 y 3 -5 3 2 1 -6";
    const std::vector<ObjectView> got = load(text);
    // A failed load gives an empty vector, so both sizes are checked fatally before anything is
    // indexed.
    ASSERT_EQ(got.size(), 1u) << c.faceTokens;
    ASSERT_EQ(got[0].faces.size(), 2u) << c.faceTokens;
    EXPECT_EQ(got[0].faces[0], c.face) << c.faceTokens;
    EXPECT_EQ(got[0].faces[1], (FaceView{3, -5, -6, {3, 2, 1, -1}})) << c.faceTokens;
  }
}

TEST(ModelTest, ZeroCounts) {
  {
    // With an object count of 0 parsing stops after that one token, so the words behind it cause
    // no error.
    const std::string path = writeScratchFile("none.3d1", "0 and nothing after the count is read: x");
    const Model model(path.c_str());
    EXPECT_EQ(model.objectCount, 0);
    ASSERT_NE(model.objects, nullptr);  // room for the one spare record
    EXPECT_EQ(model.objects[0].vertexCount, 0);
    EXPECT_EQ(model.objects[0].faces, nullptr);
  }
  {
    // The first object is "a b 0 c 0 d e": two labels, 0 vertices, a label, 0 faces, then the
    // labels of both lists. Those two labels are read even when the lists are empty; otherwise the
    // second object would start at the wrong word.
    const std::string path = writeScratchFile("empty.3d1", "2 a b 0 c 0 d e  f g 0 h 0 i j");
    const Model model(path.c_str());
    ASSERT_EQ(model.objectCount, 2);
    for (int i = 0; i < 2; ++i) {
      const ModelObject& o = model.objects[i];
      EXPECT_EQ(o.vertexCount, 0);
      EXPECT_EQ(o.faceCount, 0);
      // Each vertex array still holds its one spare element.
      ASSERT_NE(o.objectVertices, nullptr);
      ASSERT_NE(o.viewVertices, nullptr);
      ASSERT_NE(o.screenVertices, nullptr);
      ASSERT_NE(o.vertexNormals, nullptr);
      EXPECT_EQ(o.objectVertices[0], Vec3{});
      EXPECT_EQ(o.vertexNormals[0], Vec3{});
    }
  }
  // Vertices without faces are a valid object: three points, a face count of 0, and "e" as the
  // label of the empty face list.
  EXPECT_EQ(load("1 a b 3 c 0 d 0 x 1 2 3 1 x 4 5 6 2 x 7 8 9 e"),
            (std::vector<ObjectView>{{{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {}}}));
}

TEST(ModelTest, EachObjectLinksIntoItsOwnArrays) {
  // Corner indices start again at 0 in each object. The first object's face "3 1 2 1 0 1" has
  // corners 2, 1, 0 between two attributes of 1. The second object has a fourth vertex, so its
  // index 3 would be out of range in the first, and it also carries the largest and smallest
  // 32-bit coordinates.
  const std::string path = writeScratchFile(
      "two.3d1",
      "2 first object 3 faces 1 points 0 : 1 2 3 1 : 4 5 6 2 : 7 8 9 polygons 0 : 3 1 2 1 0 1 "
      "second object 4 faces 2 points 0 : -1 -2 -3 1 : 2147483647 -2147483648 0 2 : 0 0 0 "
      "3 : 5 5 5 polygons 0 : 3 0 0 1 2 0 1 : 4 0 3 2 1 0 9");
  const Model model(path.c_str());
  ASSERT_EQ(model.objectCount, 2);
  EXPECT_EQ(view(model),
            (std::vector<ObjectView>{
                {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{3, 1, 1, {2, 1, 0, -1}}}},
                {{{-1, -2, -3}, {2147483647, -2147483648, 0}, {0, 0, 0}, {5, 5, 5}},
                 {{3, 0, 0, {0, 1, 2, -1}}, {4, 0, 9, {3, 2, 1, 0}}}},
            }));
  // Checks the addresses as well: corner 0 of this face is vertex 3, which has to lie in the
  // second object's own array.
  EXPECT_EQ(model.objects[1].faces[1].viewCorners[0], &model.objects[1].viewVertices[3]);
  EXPECT_EQ(model.objects[0].faces[0].normalCorners[0], &model.objects[0].vertexNormals[2]);
}

TEST(ModelTest, ModelsAreIndependent) {
  const std::string pyramid = writeScratchFile("pyramid.3d1", kPyramid);
  const std::string other = writeScratchFile("other.3d1", "2 a b 0 c 0 d e  f g 0 h 0 i j");
  const Model first(pyramid.c_str());
  const Model second(pyramid.c_str());
  ASSERT_EQ(second.objectCount, 1);
  // Two loads of the same path give separate arrays; nothing is shared or kept from one load to
  // the next.
  EXPECT_NE(first.objects[0].objectVertices.get(), second.objects[0].objectVertices.get());

  // Drawing the second writes its working arrays; the first sees nothing.
  const Face& face = second.objects[0].faces[0];
  *face.viewCorners[0] = {7, 8, 9};
  *face.screenCorners[1] = {1, 32000, 1};
  *face.normalCorners[2] = {32000, 0, 0};
  // Face 0 has corners 0, 1 and 4, so the writes above landed in view vertex 0, screen vertex 1
  // and normal 4 of the second model. The first model must still be zero everywhere, up to its
  // spare element at index 5.
  for (int k = 0; k <= 5; ++k) {
    EXPECT_EQ(first.objects[0].viewVertices[k], Vec3{});
    EXPECT_EQ(first.objects[0].screenVertices[k], Vec3{});
    EXPECT_EQ(first.objects[0].vertexNormals[k], Vec3{});
  }

  // Loading a file with other counts while the first model is alive must not change that model's
  // count, data or links.
  const Model third(other.c_str());
  EXPECT_EQ(third.objectCount, 2);
  EXPECT_EQ(first.objectCount, 1);
  EXPECT_EQ(view(first), kPyramidView);
}

TEST(ModelTest, UnopenableFileSaysSoAndLeavesTheModelEmpty) {
  ::testing::internal::CaptureStderr();
  const Model model("no-such-model.3d1");
  // The message has no line number, since no text was read. Its last part is the system's own
  // wording for a missing file.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "no-such-model.3d1: cannot open model file: No such file or directory\n");
  expectEmpty(model);
}

// Each damaged file gives one line naming the place and what was expected,
// and a model with nothing in it.
TEST(ModelTest, DamagedFilesGiveOneLineAndAnEmptyModel) {
  struct Case {
    std::string text;
    const char* message;  // after "<path>:"
  };
  // A complete start for an object with three vertices and one face, ending in the face list's
  // label. A case adds the face: "0 x 3 0 0 1" is entry 0, label x, count 3, attribute 0 and
  // corners 0 and 1, so the third corner is what is missing.
  const std::string head = "1 o v 3 f 1 p 0 a 1 2 3 1 b 4 5 6 2 c 7 8 9 q ";  // then one face
  // Some values are picked to expose wrapping: 4294967297 would become 1 in 32 bits and
  // 18446744073709551617 would become 1 in 64, so both must be refused, not loaded as 1. A quoted
  // token shows control characters, quotes and backslashes as \xNN, and a long one is cut off with
  // dots. An object with no vertices has its own wording, because no valid index range exists for
  // it.
  const Case cases[] = {
      // The file ends early.
      {"", "1: expected the object count, found the end of the file"},
      {"  \n\n", "2: expected the object count, found the end of the file"},
      {"1\nobject\n", "2: expected a label word, found the end of the file"},
      {"1 o v", "1: expected a vertex count, found the end of the file"},
      {"1 o v 3 f", "1: expected a face count, found the end of the file"},
      {"1 o v 3 f 1 p 0 a 1 2", "1: expected a vertex z, found the end of the file"},
      {"1 o v 3 f 1 p 0 a 1 2 3 1 b 4 5 6 2 c 7 8 9", "1: expected a label word, found the end of the file"},
      {head + "0 x 3 0 0 1", "1: expected a corner index, found the end of the file"},
      {head + "0 x 4 0 0 1 2", "1: expected a corner index, found the end of the file"},
      {head + "0 x 3 0 0 1 2", "1: expected a face attribute, found the end of the file"},
      {"2 o v 0 f 0 p q\n", "1: expected a label word, found the end of the file"},
      // Counts are checked against the rest of the file before anything is allocated.
      {"1 o v 1000000 f 1000000 p 0 a 1 2 3",
       "1: expected a vertex entry number, found the end of the file"},
      // Not an integer where one belongs.
      {"x", "1: expected the object count, found \"x\""},
      {"1 o v three", "1: expected a vertex count, found \"three\""},
      {"1 o v 3 f 1 p 0 a 1 - 3", "1: expected a vertex y, found \"-\""},
      {"1 o v 3 f 1 p 0 a 1 +y 3", "1: expected a vertex y, found \"+y\""},
      {"1 o v 3 f 1 p 0 a 1 2 3 b 4 5 6", "1: expected a vertex entry number, found \"b\""},
      // As with "%d", the digits end the integer and the rest is the next token.
      {"1 o v 3 f 1 p 0 a 12abc 3 4", "1: expected a vertex y, found \"abc\""},
      {"1 o v 3 f 1 p 0 a 1.5 2 3", "1: expected a vertex y, found \".5\""},
      {"1 o v 1 f 0 p 0 a 1 2 \x01\x7f\"\\", "1: expected a vertex z, found \"\\x01\\x7F\\x22\\x5C\""},
      {"1 o v 1 f 0 p 0 a 1 2 " + std::string(100, 'z'),
       "1: expected a vertex z, found \"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...\""},
      // Outside signed 32 bits.
      {"1 o v 3 f 1 p 0 a 2147483648 2 3",
       "1: expected a vertex x from -2147483648 to 2147483647, found 2147483648"},
      {"1 o v 3 f 1 p 0 a 1 -2147483649 3",
       "1: expected a vertex y from -2147483648 to 2147483647, found -2147483649"},
      {"1 o v 3 f 1 p 0 a 18446744073709551617 2 3",
       "1: expected a vertex x from -2147483648 to 2147483647, found 18446744073709551617"},
      {"1 o v 3 f 1 p 99999999999999999999999 a",
       "1: expected a vertex entry number from -2147483648 to 2147483647, "
       "found 99999999999999999999999"},
      // Counts below 0 or too large.
      {"-1", "1: expected the object count from 0 to 1000000, found -1"},
      {"1000001", "1: expected the object count from 0 to 1000000, found 1000001"},
      {"1 o v -5", "1: expected a vertex count from 0 to 1000000, found -5"},
      {"1 o v 3 f -1", "1: expected a face count from 0 to 1000000, found -1"},
      {"1 o v 3 f 4294967297", "1: expected a face count from 0 to 1000000, found 4294967297"},
      // Corner indices outside the object's vertex list.
      {head + "0 x 3 0 0 1 3 0", "1: expected a corner index from 0 to 2, found 3"},
      {head + "0 x 3 0 -1 1 2 0", "1: expected a corner index from 0 to 2, found -1"},
      {head + "0 x 4 0 0 1 2 3 0", "1: expected a corner index from 0 to 2, found 3"},
      {"1 o v 0 f 1 p q 0 x 3 0 0 0 0 0",
       "1: expected a corner index, found 0, but the object has no vertices"},
      // A damaged second object empties the whole model, first object included.
      {"2 o v 1 f 1 p 0 a 1 2 3 q 0 x 3 0 0 0 0 0 o v 1 f 1 p 0 a 1 2 3 q 0 x 3 0 0 0 1 0",
       "1: expected a corner index from 0 to 0, found 1"},
  };
  for (const Case& c : cases) {
    const std::string path = writeScratchFile("bad.3d1", c.text);
    ::testing::internal::CaptureStderr();
    const Model model(path.c_str());
    // Comparing the whole capture, not searching in it, also proves that no second line follows
    // the first error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), path + ":" + c.message + "\n") << c.text;
    expectEmpty(model);
  }
}

TEST(ModelTest, ErrorLinesCountLineEnds) {
  struct Case {
    std::string text;
    const char* message;
  };
  std::string pyramidWithBadCorner = kPyramid;
  pyramidWithBadCorner.replace(pyramidWithBadCorner.find("3 0 3 0 4 0"), 11, "3 0 3 0 5 0");
  const Case cases[] = {
      {pyramidWithBadCorner, "14: expected a corner index from 0 to 4, found 5"},
      // The end of the file is on its last line, closed by a line end or not.
      {"1\npyramid vertices 5\n", "2: expected a label word, found the end of the file"},
      {"1\npyramid vertices 5", "2: expected a label word, found the end of the file"},
      {"1\r\npyramid\r\nvertices\r\n\r\nfive", "5: expected a vertex count, found \"five\""},
  };
  for (const Case& c : cases) {
    const std::string path = writeScratchFile("lines.3d1", c.text);
    ::testing::internal::CaptureStderr();
    const Model model(path.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), path + ":" + c.message + "\n") << c.text;
    expectEmpty(model);
  }
}


// A file is parsed as it is read, 64 KiB first and twice as much each time
// more is needed: whatever the size, and wherever a token falls across the
// edge of what has been read, the model and the error line are those of the
// whole text read at once.
TEST(ModelTest, ReadAsItIsParsedGivesWhatTheWholeTextGives) {
  std::string points;
  constexpr int kVertices = 12000;  // about 200 KiB
  // Each line carries its own number twice, as in "300 : 300 -7 123456", so a token split or
  // dropped at a read edge would change a vertex or cause an error.
  for (int i = 0; i < kVertices; ++i) points += std::to_string(i) + " : " + std::to_string(i) + " -7 123456\n";
  // The padding goes in after the first line end, so it moves all later text without changing a
  // line number. The tail finishes the only face, whose first two corners are 0 and 1.
  auto model = [&](const std::string& padding, const std::string& tail) {
    return "1\n" + padding + "big vertices " + std::to_string(kVertices) + "\nfaces 1\npoints\n" + points +
           "polygons\n0 : 3 0 0 1 " + tail;
  };
  // Two good endings, with and without a final line end, then a missing attribute, a word in place
  // of an index, and 12000, one above the highest index, 11999.
  const std::vector<std::string> tails = {"2 0\n", "2 0", "2", "x 0\n", "12000 0\n"};
  // The longest line, "11999 : 11999 -7 123456" with its line end, is 24 characters, so shifts of
  // 0 to 23 put a fixed read edge at each place in it.
  for (int shift = 0; shift < 24; ++shift) {  // every place in a line of the points
    for (const std::string& tail : tails) {
      const std::string text = model(std::string(shift, ' '), tail);
      SCOPED_TRACE("shift " + std::to_string(shift) + ", tail '" + tail + "'");
      const std::string path = writeScratchFile("m.3d1", text);
      ::testing::internal::CaptureStderr();
      // Parses the text given in memory and serves as the reference. It gets the same path, so
      // that the two error lines can be equal.
      const Model whole(path.c_str(), text);
      const std::string wholeSaid = ::testing::internal::GetCapturedStderr();
      ::testing::internal::CaptureStderr();
      const Model read(path.c_str());
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), wholeSaid);
      // For the damaged tails both views are empty, and the comparison of messages above is what
      // tells the loads apart.
      EXPECT_EQ(view(read), view(whole));
    }
  }
  // Wrong at its first byte: one line, whatever follows (a megabyte here).
  const std::string path = writeScratchFile("m.3d1", "x" + std::string(1 << 20, '7'));
  ::testing::internal::CaptureStderr();
  const Model wrong(path.c_str());
  // Searches for the start only, since the path comes before it and the long token is not quoted
  // in full.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(":1: expected the object count, found \"x7777"),
            std::string::npos);
  expectEmpty(wrong);
}

}  // namespace
}  // namespace marshook
