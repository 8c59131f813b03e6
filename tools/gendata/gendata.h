#pragma once

#include <string>
#include <vector>

namespace marshook::gendata {

struct DataFile {
  std::string name;   // as the demo opens it: "m.3d1", "gray256.pal", ...
  std::string bytes;  // the whole file
};

// Every model and palette the demo loads, the same bytes on every run.
std::vector<DataFile> generateDataFiles();

// The finer rings the benchmarks spin to see how the cost grows with the
// triangles (not demo data: they go to a build folder, not data/).
std::vector<DataFile> generateFineModels();

}  // namespace marshook::gendata
