#pragma once

// Which folder the demo's models and palettes come from. In order:
//   1. the folder given with --data;
//   2. the current folder, when it holds any of the demo's files (a folder
//      of one's own models works as it always did);
//   3. the installed data beside the executable, ../share/marshook, found
//      from the executable's own path, so that an installed copy can move;
//   4. for a program run from its build tree, the source tree's data/.
// Every file comes from the one folder chosen. Where none holds any of
// them, the current folder is used all the same and each file gets its
// messages, as the demo always did.

#include <string>
#include <vector>

namespace marshook::cli {

// The eleven files the demo reads.
const std::vector<std::string>& demoDataFiles();

struct DataFolder {
  enum class Source { Option, CurrentFolder, Installed, BuildTree, None };
  Source source = Source::None;
  std::string path;                 // where the files are read from
  std::vector<std::string> looked;  // the folders tried, for the message when none held any
};

// Where the search looks; the defaults are the running program's.
struct DataSearch {
  std::string dataOption;      // --data DIR; empty when not given
  std::string currentFolder;   // empty: the current folder
  std::string executable;      // empty: /proc/self/exe
  std::string buildTree;       // empty: the build tree this program was built in
  std::string sourceTree;      // empty: its source tree
};

DataFolder findDataFolder(const DataSearch& search);

// Opens the chosen folder for the core to read its files through
// (platform::setDataFolder); the current folder never changes, so relative
// outputs stay relative to where the program was started. Says where it
// found nothing, and with `verbose` which folder it chose, one line each on
// stderr. False after one line when the folder cannot be opened.
bool openDataFolder(const char* program, const DataFolder& folder, bool verbose);

// An input path given on the command line, made absolute from the folder the
// program was started in, since the core reads relative names from the data
// folder. Where the start folder's name is too long or gone, a path through
// a descriptor of it (/proc/self/fd/N/...). "-" and "" stay.
std::string fromStartFolder(const std::string& path);

}  // namespace marshook::cli
