#include "cli/data_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/regular_file.h"

namespace marshook::cli {
namespace {

namespace fs = std::filesystem;

bool holdsDemoFile(const fs::path& folder) {
  std::error_code error;
  for (const std::string& name : demoDataFiles()) {
    if (fs::exists(folder / name, error)) return true;
  }
  return false;
}

fs::path canonicalOrEmpty(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return error ? fs::path() : canonical;
}

// True when `path` lies inside `folder` (both canonical).
bool isInside(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

const std::vector<std::string>& demoDataFiles() {
  static const std::vector<std::string> files = {"m.3d1", "a.3d1", "r.3d1",   "s.3d1",       "h.3d1",    "o.3d1",
                                                 "k.3d1", "tour.3d1", "gray256.pal", "blueg.pal", "bluep.pal"};
  return files;
}

DataFolder findDataFolder(const DataSearch& search) {
  DataFolder found;
  if (!search.dataOption.empty()) {
    found.source = DataFolder::Source::Option;
    found.path = search.dataOption;
    return found;
  }
  std::error_code error;
  // The current folder is looked in as "."; its name, where it is no
  // longer than PATH_MAX, is for the messages. A deeper one is still
  // searched, and read through its descriptor.
  fs::path current = search.currentFolder.empty() ? fs::current_path(error) : fs::path(search.currentFolder);
  if (current.empty() || current.native().size() >= PATH_MAX) current = ".";
  found.looked.push_back(current.string());
  if (holdsDemoFile(search.currentFolder.empty() ? fs::path(".") : current)) {
    found.source = DataFolder::Source::CurrentFolder;
    found.path = current.string();
    return found;
  }

  fs::path executable = search.executable;
  if (executable.empty()) executable = fs::read_symlink("/proc/self/exe", error);
  executable = canonicalOrEmpty(executable);
  if (!executable.empty()) {
    const fs::path installed = (executable.parent_path().parent_path() / "share" / "marshook").lexically_normal();
    found.looked.push_back(installed.string());
    if (holdsDemoFile(installed)) {
      found.source = DataFolder::Source::Installed;
      found.path = installed.string();
      return found;
    }
    // The build tree's own paths serve only a program that is still in it.
    const fs::path buildTree = canonicalOrEmpty(search.buildTree.empty() ? MARSHOOK_BUILD_TREE : search.buildTree);
    const fs::path sourceTree = search.sourceTree.empty() ? MARSHOOK_SOURCE_TREE : search.sourceTree;
    if (isInside(executable, buildTree)) {
      const fs::path data = (sourceTree / "data").lexically_normal();
      found.looked.push_back(data.string());
      if (holdsDemoFile(data)) {
        found.source = DataFolder::Source::BuildTree;
        found.path = data.string();
        return found;
      }
    }
  }
  found.source = DataFolder::Source::None;
  found.path = current.string();
  return found;
}

bool openDataFolder(const char* program, const DataFolder& folder, bool verbose) {
  if (folder.source == DataFolder::Source::None) {
    std::string places;
    for (size_t i = 0; i < folder.looked.size(); ++i) {
      places += i == 0 ? "" : i + 1 == folder.looked.size() ? " or " : ", ";
      places += folder.looked[i];
    }
    std::fprintf(stderr, "%s: found none of the demo's models and palettes in %s; playing without them (see --data)\n",
                 program, places.c_str());
  } else if (verbose) {
    std::fprintf(stderr, "%s: models and palettes from %s\n", program, folder.path.c_str());
  }
  const int fd = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "%s: %s: cannot open the data folder: %s\n", program, folder.path.c_str(),
                 std::strerror(errno));
    return false;
  }
  platform::setDataFolder(fd);
  return true;
}

std::string fromStartFolder(const std::string& path) {
  if (path.empty() || path == "-" || path.front() == '/') return path;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (!error && absolute.native().size() < PATH_MAX) return absolute.lexically_normal().string();
  // The folder's name is too long to use, or it is gone: through a
  // descriptor of it instead, never the bare relative path (which would be
  // taken from the data folder).
  static const int start = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return "/proc/self/fd/" + std::to_string(start) + "/" + path;
}

}  // namespace marshook::cli
