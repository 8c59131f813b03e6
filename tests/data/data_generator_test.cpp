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
