/*
 * Pins the lookup tables and the integer arithmetic built on them to exact values, since a result
 * off by one unit counts as different. Table entries are fractions of 65536 and a turn has 256
 * steps. The scaling tests feed entries of the sine and cosine tables into scaleFixed, so they
 * depend on the table values checked first.
 */
#include "math/math_tables.h"

#include <gtest/gtest.h>

#include <memory>

#include "math/fixed.h"
#include "math/vec3.h"

namespace marshook {
namespace {

TEST(MathTables, TellingEntries) {
  struct Row {
    int i;
    int32_t sin, cos;
  };
  // Entry 32 is an eighth of a turn: 0.70711 * 65536 = 46340.95, stored as 46340. The rows are not
  // perfect mirror images: the sine at 224 is -46341, and only the cosine at 0 reaches the full
  // 65536, where the sine at 64 stops at 65535.
  const Row rows[] = {{0, 0, 65536},        {1, 1608, 65516},      {16, 25079, 60547},
                      {32, 46340, 46340},   {63, 65516, 1608},     {64, 65535, 0},
                      {96, 46340, -46340},  {128, 0, -65535},      {160, -46340, -46340},
                      {192, -65535, 0},     {224, -46341, 46340},  {255, -1608, 65516}};
  for (const Row& row : rows) {
    EXPECT_EQ(mathTables.sinTable[row.i], row.sin) << "sin " << row.i;
    EXPECT_EQ(mathTables.cosTable[row.i], row.cos) << "cos " << row.i;
  }
}

TEST(MathTables, SineAndCosineAreBuiltSeparately) {
  // Deriving one table from the other by a quarter-turn shift gets these wrong.
  EXPECT_EQ(mathTables.sinTable[9], 14359);
  // 201 + 64 = 265 wraps to 9, so a shifted sine table would give 14359 here.
  EXPECT_EQ(mathTables.cosTable[201], 14358);
}

TEST(MathTables, SquareRoots) {
  // Pairs sit on both sides of a step: 244 * 244 = 59536, so 59535 still gives 243.
  const std::pair<int, int> rows[] = {{0, 0},       {1, 1},       {3, 1},       {4, 2},
                                      {48399, 219}, {59535, 243}, {59536, 244}, {59999, 244}};
  for (auto [index, root] : rows) EXPECT_EQ(mathTables.sqrtTable[index], root) << index;
  for (int j = 0; j < kSqrtTableSize; ++j) {
    const int r = mathTables.sqrtTable[j];
    // The root is rounded down: the largest r whose square does not exceed j.
    ASSERT_TRUE(r * r <= j && (r + 1) * (r + 1) > j) << j;
  }
}

TEST(Angles, WrapThroughTheirLowEightBits) {
  EXPECT_EQ(angleIndex(0), angleIndex(256));
  EXPECT_EQ(angleIndex(0), angleIndex(-256));
  EXPECT_EQ(angleIndex(-64), 192);
  EXPECT_EQ(angleIndex(-1), 255);
  // 817 = 3 * 256 + 49, so both sides are entry 49.
  EXPECT_EQ(angleIndex(817), angleIndex(817 - 3 * 256));
}

TEST(FixedPoint, ScaleRoundsTowardMinusInfinity) {
  // -1 * 1608 / 65536 is about -0.02, which rounds down to -1, not to 0.
  EXPECT_EQ(scaleFixed(-1, mathTables.sinTable[1]), -1);
  EXPECT_EQ(scaleFixed(1, mathTables.sinTable[1]), 0);
  // 32767 * 65535 / 65536 is just over 32766, so the largest value loses one even at the sine's
  // peak.
  EXPECT_EQ(scaleFixed(32767, mathTables.sinTable[64]), 32766);
  for (int32_t v : {-32768, -1, 0, 1, 12345, 32767}) {
    EXPECT_EQ(scaleFixed(v, mathTables.cosTable[0]), v);
  }
  for (int i = 0; i < 256; ++i) {
    const int32_t t = mathTables.sinTable[i];
    if (t > 0) {
      EXPECT_EQ(scaleFixed(-1, t), -1) << i;
    }
    // A factor of 65536 is left out because it would return 1 unchanged.
    if (t >= 0 && t <= 65535) {
      EXPECT_EQ(scaleFixed(1, t), 0) << i;
    }
    if (t < 0) {
      EXPECT_EQ(scaleFixed(1, t), -1) << i;
    }
  }
}

TEST(FixedPoint, DivisionTruncatesAndNeverTraps) {
  EXPECT_EQ(divTrunc(-200, 3), -66);
  EXPECT_EQ(divTrunc(-3, 2), -1);
  // The true quotient, 2^31, does not fit in 32 bits, and a plain division may trap; the result
  // wraps to the dividend.
  EXPECT_EQ(divTrunc(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(divTrunc(7, -1), -7);
}

TEST(Vec3, ZeroWhenMadeAndComponentWiseArithmetic) {
  Vec3 single;
  EXPECT_EQ(single, (Vec3{0, 0, 0}));
  auto array = std::make_unique<Vec3[]>(17);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(array[i], (Vec3{0, 0, 0}));

  // Each component truncates toward zero: -3 / 2 is -1 and -1 / 2 is 0.
  EXPECT_EQ((Vec3{-3, 3, -1} / 2), (Vec3{-1, 1, 0}));
  EXPECT_EQ((Vec3{1, 2, 3} + Vec3{10, 20, 30}), (Vec3{11, 22, 33}));
  EXPECT_EQ((Vec3{1, 2, 3} - Vec3{10, 20, 30}), (Vec3{-9, -18, -27}));
  // The y component is 16 * 16 - 0 * 0 = 256, with no scaling back afterwards.
  EXPECT_EQ(cross(Vec3{0, 0, 16}, Vec3{16, 0, 0}), (Vec3{0, 256, 0}));
  EXPECT_EQ(dot(Vec3{1, 2, 3}, Vec3{4, -5, 6}), 12);
  // Components wrap in 32 bits.
  EXPECT_EQ((Vec3{INT32_MAX, 0, 0} + Vec3{1, 0, 0}).x, INT32_MIN);
}

}  // namespace
}  // namespace marshook
