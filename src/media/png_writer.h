#pragma once

#include <cstdint>
#include <string>

#include "platform/dac.h"

namespace marshook::media {

// Writes one shown frame (kFrameBytes colour indices, rows from the top) as
// an 8-bit indexed PNG whose palette is the DAC's 256 colours widened to
// 8 bits. A pHYs chunk of 6 by 5 tells viewers that each pixel is 1.2 times
// as tall as wide, as on the 4:3 screen. Written through OutputFile: the
// image takes its name only once it is whole. Returns false with the
// one-line reason (naming the file) in error.
bool writeIndexedPng(const std::string& path, const uint8_t* frame, const platform::Dac& dac, std::string& error);

// A picture of width x height RGB pixels (three bytes each, rows from the
// top), square pixels, through OutputFile as the frames are.
bool writeRgbPng(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error);

// The frame with an overlay mask (platform/input.h) laid over it as the
// window shows it, as a 24-bit RGB PNG: the overlay's colours need not be in
// the palette. The same pHYs chunk, the same care with the file.
bool writeOverlaidPng(const std::string& path, const uint8_t* frame, const platform::Dac& dac, const uint8_t* overlay,
                      std::string& error);

// The same as writeIndexedPng, the reason written to stderr as one line.
bool writeIndexedPng(const char* path, const uint8_t* frame, const platform::Dac& dac);

}  // namespace marshook::media
