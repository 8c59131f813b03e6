// The committed data/ is exactly what the generator writes: the generator's
// sources are compiled into this test, so the check needs neither the tool
// nor a file system beyond data/ itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../../tools/gendata/gendata.cpp"
#include "../../tools/gendata/letters.cpp"
#include "../../tools/gendata/mesh.cpp"
#include "../../tools/gendata/palettes.cpp"
#include "../../tools/gendata/samples.cpp"
#include "../../tools/gendata/tour.cpp"
#include "../../tools/gendata/turn_trig.cpp"

namespace marshook::gendata {
namespace {

std::string committed(const std::string& name) {
  std::ifstream file(std::filesystem::path(MARSHOOK_DATA_DIR) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DataGenerator, ReproducesTheCommittedFilesByteForByte) {
  std::set<std::string> generated;
  for (const DataFile& file : generateDataFiles()) {
    generated.insert(file.name);
    // Not EXPECT_EQ on the contents: a mismatch would print 50 kB.
    const std::string bytes = committed(file.name);
    EXPECT_EQ(bytes.size(), file.bytes.size()) << file.name;
    EXPECT_TRUE(bytes == file.bytes)
        << file.name << " differs from the generator's output: rerun marshook-gendata data";
  }
  // And nothing in data/ that the generator does not make.
  for (const auto& entry : std::filesystem::directory_iterator(MARSHOOK_DATA_DIR)) {
    EXPECT_EQ(generated.count(entry.path().filename().string()), 1u) << entry.path();
  }
}

// The finer rings the benchmarks spin: about 15,000, 150,000 and 1,000,000
// triangles, each object inside the loader's limit of 1,000,000 vertices and
// faces, every corner one of its own object's vertices, and every edge of
// the closed ring shared by exactly two faces, once each way.
TEST(DataGenerator, FineRingsAreClosedAndWithinTheLoadersLimits) {
  const struct {
    const char* name;
    size_t triangles;
    size_t objects;
  } expected[] = {{"tour-15k.3d1", 15360, 1}, {"tour-150k.3d1", 153600, 1}, {"tour-1m.3d1", 1024000, 8}};
  const std::vector<FineModel> models = fineModels();
  ASSERT_EQ(models.size(), std::size(expected));
  for (size_t m = 0; m < models.size(); ++m) {
    EXPECT_STREQ(models[m].fileName, expected[m].name);
    const std::vector<Mesh> objects = makeFineTour(models[m]);
    EXPECT_EQ(objects.size(), expected[m].objects) << expected[m].name;
    size_t triangles = 0;
    for (const Mesh& object : objects) {
      EXPECT_LT(object.vertices.size(), 1'000'000u);
      EXPECT_LT(object.triangles.size(), 1'000'000u);
      triangles += object.triangles.size();
      for (const auto& t : object.triangles) {
        for (const int32_t c : t) ASSERT_TRUE(c >= 0 && static_cast<size_t>(c) < object.vertices.size());
      }
    }
    EXPECT_EQ(triangles, expected[m].triangles) << expected[m].name;
    // The smallest is one object: its directed edges pair up.
    if (objects.size() == 1) {
      std::set<std::pair<int32_t, int32_t>> edges;
      for (const auto& t : objects[0].triangles) {
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(edges.insert({t[k], t[(k + 1) % 3]}).second);
      }
      for (const auto& [a, b] : edges) EXPECT_EQ(edges.count({b, a}), 1u) << a << "-" << b;
    }
  }
}

// The importer's sample meshes too, from samples/: the same bytes from every
// machine, since the generator uses integer maths only.
TEST(DataGenerator, ReproducesTheCommittedSamplesByteForByte) {
  std::set<std::string> generated;
  for (const DataFile& file : generateSampleFiles()) {
    generated.insert(file.name);
    std::ifstream in(std::filesystem::path(MARSHOOK_SAMPLES_DIR) / file.name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.size(), file.bytes.size()) << file.name;
    EXPECT_TRUE(bytes == file.bytes)
        << file.name << " differs from the generator's output: rerun marshook-gendata data samples";
  }
  for (const auto& entry : std::filesystem::directory_iterator(MARSHOOK_SAMPLES_DIR)) {
    EXPECT_EQ(generated.count(entry.path().filename().string()), 1u) << entry.path();
  }
}

TEST(DataGenerator, IntegerSineHitsTheExactValuesOfItsOctants) {
  struct Case {
    int64_t k, n, sine;
  };
  for (const Case& c : {Case{0, 4, 0}, Case{1, 4, kTrigOne}, Case{2, 4, 0}, Case{3, 4, -kTrigOne},
                        Case{1, 12, kTrigOne / 2}, Case{7, 12, -kTrigOne / 2}, Case{5, 12, kTrigOne / 2}}) {
    EXPECT_NEAR(sinTurn(turnFraction(c.k, c.n)), c.sine, 2) << c.k << "/" << c.n << " turn";
  }
  // sin^2 + cos^2 = 1 all round, to a few units of 2^-30.
  for (int64_t k = 0; k < 360; ++k) {
    const __int128 s = sinTurn(turnFraction(k, 360)), c = cosTurn(turnFraction(k, 360));
    const int64_t one = static_cast<int64_t>((s * s + c * c) >> kTrigShift);
    EXPECT_NEAR(one, kTrigOne, 8) << k << " degrees";
  }
}

}  // namespace
}  // namespace marshook::gendata
