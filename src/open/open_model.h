#pragma once

// A model path as the user gives it, turned into a model the core draws.
// A .3d1 file is read as it is. Any other name is a mesh for the importer:
// marshook-import runs as a child process with its defaults, and its model
// is kept in a cache, $XDG_CACHE_HOME/marshook (~/.cache/marshook), under a
// key made of the file's content, the importer's version and its options,
// so that opening the same mesh again runs no import. The player, the
// viewer, the recorder and the benchmark all open their models here.
//
// Every outcome is one line on stderr, named by the program: imported (or
// taken from the cache) and where, or why not. The importer's own lines on
// stderr (its failure, its warnings) come through as they are.

#include <memory>
#include <string>

#include "model/model.h"

namespace marshook::open {

struct OpenOptions {
  const char* program = "marshook";  // starts the lines
  // Empty: the running program's own (beside it, then the build tree's
  // importer for a program run from its build tree, then PATH).
  std::string importer;
  // Empty: $XDG_CACHE_HOME/marshook, else ~/.cache/marshook.
  std::string cacheFolder;
};

enum class OpenStatus { Opened, Failed, Interrupted };

// The exit status that goes with it: 0, 1 (cli::kExitRunFailed) or 130
// (cli::kExitInterrupted, Ctrl+C or SIGTERM during the import).
int exitStatusOf(OpenStatus status);

struct ModelFile {
  OpenStatus status = OpenStatus::Failed;
  // The .3d1 file to read, absolute: the path itself for a .3d1, else the
  // imported model. Empty unless opened.
  std::string path;
};

// True for a name the core reads itself: one ending in .3d1 (any case).
bool isModelFileName(const std::string& path);

// `path` is taken from the current folder. A .3d1 is not read here (the
// demo plays one that cannot be read, as it always did); a mesh is
// imported or taken from the cache. A mesh that cannot be imported is
// Failed after the importer's line. A model imported into a temporary
// folder, where the cache cannot be written, lasts until the program ends.
ModelFile modelFileFor(const std::string& path, const OpenOptions& options = {});

struct OpenedModel {
  OpenStatus status = OpenStatus::Failed;
  std::string path;              // as modelFileFor gives it
  std::unique_ptr<Model> model;  // with at least one object when opened
};

// modelFileFor, then the model read: for the programs that show one model
// (the viewer, a still, a file dropped on the window), where a model with
// nothing to draw is a failure, after the reader's line, not an empty picture.
OpenedModel openModel(const std::string& path, const OpenOptions& options = {});

}  // namespace marshook::open
