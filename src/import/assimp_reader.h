#pragma once

// The one place that calls assimp. It runs in the reader's child process
// (see read_scene.cpp): whatever the file does to the library stays there.

#include <string>

namespace marshook::import {

// Reads `path` and returns the reply for the parent (reader_reply.h): the
// file's meshes once each and every placement of them, or an error line
// ("cannot read: ...").
std::string readWithAssimp(const std::string& path);

}  // namespace marshook::import
