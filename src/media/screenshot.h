#pragma once

#include <cstdint>
#include <string>

#include "platform/dac.h"

namespace marshook::media {

// Saves a shown frame as the next free FOLDER/marshook_0001.png,
// marshook_0002.png, ..., written exactly as the recorder writes its frames.
// An existing file is never replaced, and a half-written one never carries
// a screenshot's name. Returns the file's name within the folder, or ""
// after one line on stderr, which `failure` then holds too (no line end).
std::string saveScreenshot(const std::string& folder, const uint8_t* frame, const platform::Dac& dac,
                           std::string* failure = nullptr);

// Where F12 saves when no folder is given: a `marshook` folder, made when
// needed, in the user's pictures folder (what `xdg-user-dir PICTURES`
// names, else ~/Pictures); else `fallback`, when that cannot be made or
// written to, or there is no home.
std::string defaultScreenshotFolder(const std::string& fallback);

}  // namespace marshook::media
