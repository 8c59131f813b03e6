#pragma once

#include <cstdio>
#include <string>

namespace marshook::platform {

constexpr int kCurrentFolder = -100;  // AT_FDCWD, without <fcntl.h> here

// Opens an input file (a model, a palette, a mesh to import) for reading,
// but only when it is a regular file or a link to one. A FIFO, a directory
// or a device is refused before a byte is read: the file is opened without
// blocking, so that a FIFO with no writer cannot hang the program, and
// checked with fstat on the open descriptor. Returns null on failure and
// sets `reason` to a short text for the error line: errno's text ("No such
// file or directory", "Is a directory") or what the file is ("Is a FIFO,
// not a regular file").
// A relative name is taken from `folder` (a descriptor of a directory, or
// AT_FDCWD, the current folder).
std::FILE* openRegularFile(const char* name, std::string& reason, int folder = kCurrentFolder);

// The demo's models and palettes are read from this folder (a descriptor
// of it, never a change of the current folder: a relative output given on
// the command line stays where the user meant it). The current folder until
// set. setDataFolder takes ownership of `folder`.
void setDataFolder(int folder);
int dataFolder();
std::FILE* openDataFile(const char* name, std::string& reason);

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes one of their places (a console
// message would land in it). Every program calls it first. Remembers
// whether standard output was closed: an output on "-" is then refused.
void claimStandardDescriptors();
bool standardOutputWasClosed();

}  // namespace marshook::platform
