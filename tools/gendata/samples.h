#pragma once

#include <string>
#include <vector>

#include "gendata.h"

namespace marshook::gendata {

// Sample meshes of our own in common formats, for the importer's tests and
// the README's example, each in units of its own as other tools would
// write them: a trefoil knot as OBJ (triangles) and as PLY (quads), and a
// lathe-turned vase as STL (one facet at a time, nothing shared) and as
// glTF (indexed, under a node transform that stands it up and scales it).
// Each is written with its format's up: +y for OBJ and glTF, +z for PLY
// and STL, so that the knots and the vases import the same way up.
// Integer maths only, so the bytes are the same on every machine.
std::vector<DataFile> generateSampleFiles();

// The bytes in standard base64 with padding, as a data URI holds them.
std::string base64(const std::string& bytes);

}  // namespace marshook::gendata
