// The mesh reader: marshook-import runs it in a child process held to
// limits, with the file's path as its one argument, and reads the reply
// (the file's meshes and placements) from descriptor 3. A program of its
// own, so that the child is never a fork of the importer's threads, and
// one that loads assimp and nothing that starts threads of its own.

#include <cstdio>
#include <string>

#include "import/assimp_reader.h"
#include "import/child_process.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "marshook-read-mesh: run by marshook-import, with the path of one file\n");
    return 2;
  }
  const std::string path = argv[1];
  marshook::import::replyAndExit([&] { return marshook::import::readWithAssimp(path); });
}
