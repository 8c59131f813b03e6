#pragma once

#include <cstdint>

#include "platform/dac.h"

namespace marshook::media {

// Writes one shown frame (kFrameBytes colour indices, rows from the top) as
// an 8-bit indexed PNG whose palette is the DAC's 256 colours widened to
// 8 bits. A pHYs chunk of 6 by 5 tells viewers that each pixel is 1.2 times
// as tall as wide, as on the 4:3 screen. Returns false after one line on
// stderr naming the file.
bool writeIndexedPng(const char* path, const uint8_t* frame, const platform::Dac& dac);

}  // namespace marshook::media
