#pragma once

#include <cstdint>

namespace marshook {

// Angles: 256 steps to the turn, selected by their low 8 bits, never reduced.
constexpr int32_t angleIndex(int32_t angle) { return angle & 255; }

constexpr int kSqrtTableSize = 60000;

// Built once at start-up in double precision; read-only afterwards.
struct MathTables {
  int32_t sinTable[256];
  int32_t cosTable[256];
  uint8_t sqrtTable[kSqrtTableSize];

  MathTables();
  MathTables(const MathTables&) = delete;
  MathTables& operator=(const MathTables&) = delete;
};

extern const MathTables mathTables;

}  // namespace marshook
