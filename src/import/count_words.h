#pragma once

// Counts in the importer's lines, as a reader reads them.

#include <cstdint>
#include <string>

namespace marshook::import {

// "1,024", "-7".
std::string withCommas(int64_t n);

// "1 face", "1,024 faces": a count with its noun.
std::string plural(int64_t n, const char* one, const char* many);

}  // namespace marshook::import
