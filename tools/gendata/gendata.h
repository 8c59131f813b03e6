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

}  // namespace marshook::gendata
