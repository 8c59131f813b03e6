/*
 * Builds the data files in memory as pairs of name and bytes, and leaves all writing to the
 * caller.
 */
#include "gendata.h"

#include "letters.h"
#include "palettes.h"
#include "tour.h"

namespace marshook::gendata {

std::vector<DataFile> generateDataFiles() {
  std::vector<DataFile> files;
  for (const Letter& letter : makeLetters()) {
    files.push_back({letter.fileName, modelText(letter.objectName, letter.mesh)});
  }
  files.push_back({"tour.3d1", modelText("tour", makeTour())});
  files.push_back({"gray256.pal", grayPalette()});
  files.push_back({"blueg.pal", gouraudBluePalette()});
  files.push_back({"bluep.pal", pixelBluePalette()});
  return files;
}

std::vector<DataFile> generateFineModels() {
  std::vector<DataFile> files;
  for (const FineModel& model : fineModels()) {
    // Every fine model passes the same object name, so only the file name tells them apart.
    files.push_back({model.fileName, modelText("tour", makeFineTour(model))});
  }
  return files;
}

}  // namespace marshook::gendata
