/*
 * Turns counts into text, with the noun phrase built on the comma grouping.
 */
#include "import/count_words.h"

namespace marshook::import {

std::string withCommas(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // Goes right to left so that positions still to come stay valid: 1234567 takes commas at 4, then
  // 1.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return (n < 0 ? "-" : "") + digits;
}

std::string plural(int64_t n, const char* one, const char* many) { return withCommas(n) + " " + (n == 1 ? one : many); }

}  // namespace marshook::import
