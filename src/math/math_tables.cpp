#include "math/math_tables.h"

#include <cmath>

namespace marshook {

MathTables::MathTables() {
  for (int i = 0; i < 256; ++i) {
    // The six-decimal 3.141592, not pi: the quarter-turn entries come out one
    // short of 65536, and the frames depend on that.
    const double a = i * 0.00390625 * 3.141592 * 2.0;
    sinTable[i] = static_cast<int32_t>(std::sin(a) * 65536.0);
    cosTable[i] = static_cast<int32_t>(std::cos(a) * 65536.0);
  }
  for (int j = 0; j < kSqrtTableSize; ++j) {
    sqrtTable[j] = static_cast<uint8_t>(std::sqrt(static_cast<double>(j)));
  }
}

// Constant-initialised storage is not possible (the build needs libm), so the
// table is a dynamically initialised global; nothing reads it during static
// initialisation.
const MathTables mathTables;

}  // namespace marshook
