#pragma once

#include <cstdio>
#include <string>

namespace marshook::platform {

// Opens an input file (a model, a palette, a mesh to import) for reading,
// but only when it is a regular file or a link to one. A FIFO, a directory
// or a device is refused before a byte is read: the file is opened without
// blocking, so that a FIFO with no writer cannot hang the program, and
// checked with fstat on the open descriptor. Returns null on failure and
// sets `reason` to a short text for the error line: errno's text ("No such
// file or directory", "Is a directory") or what the file is ("Is a FIFO,
// not a regular file").
std::FILE* openRegularFile(const char* name, std::string& reason);

}  // namespace marshook::platform
