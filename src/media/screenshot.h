#pragma once

#include <cstdint>
#include <string>

#include "platform/dac.h"

namespace marshook::media {

// Saves a shown frame as the next free FOLDER/marshook_0001.png,
// marshook_0002.png, ..., written exactly as the recorder writes its frames.
// An existing file is never replaced, and a half-written one never carries
// a screenshot's name. Returns the file's name within the folder, or ""
// after one line on stderr.
std::string saveScreenshot(const std::string& folder, const uint8_t* frame, const platform::Dac& dac);

}  // namespace marshook::media
