/*
 * Collects the inputs and outputs of a run and looks for two that would collide. The add methods
 * turn each path into an Entry through identify(), which records what the file system says at that
 * moment, so they must run before any output is created. clash() then compares the entries
 * pairwise with same() and frameIn() and returns a message for the first collision it meets.
 */
#include "media/output_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace marshook::media {
namespace {

// frame_ and at least one digit, then .png: any run's frame.
bool isFrameName(const std::string& name) {
  const std::string prefix = "frame_", suffix = ".png";
  // The strict length test demands a digit: "frame_.png" has 10 characters and is refused,
  // "frame_7.png" has 11 and passes.
  if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

}  // namespace

OutputCheck::Entry OutputCheck::identify(const std::string& shown, const std::string& path, int folder) {
  Entry e;
  e.shown = shown;
  struct stat status {};
  if (path == "-") {
    // Where standard output already writes: a file the shell opened.
    e.exists = fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    e.lexical = "-";
  } else {
    // With flags 0 links are followed, so a link and its target get the same device and inode.
    e.exists = fstatat(folder, path.c_str(), &status, 0) == 0;
    // Without the trimming, "out/" would give an empty base and "out" as its own parent.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    e.lexical = std::filesystem::path(trimmed).lexically_normal().string();
    const size_t slash = trimmed.find_last_of('/');
    // "a" gives ".", "/a" gives "/" and "d/a" gives "d".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    e.base = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    struct stat up {};
    if (fstatat(folder, parent.c_str(), &up, 0) == 0) {
      e.folderKnown = true;
      e.parentDev = up.st_dev;
      e.parentIno = up.st_ino;
    }
  }
  if (e.exists) {
    e.dev = status.st_dev;
    e.ino = status.st_ino;
  }
  return e;
}

bool OutputCheck::same(const Entry& a, const Entry& b) {
  if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino;
  if (a.exists != b.exists) return false;  // one is there, the other is not: two names
  // Neither exists yet: "a.gif" and "./a.gif" match here by sharing a folder and a base name.
  if (a.folderKnown && b.folderKnown) {
    return a.parentDev == b.parentDev && a.parentIno == b.parentIno && a.base == b.base;
  }
  return a.lexical == b.lexical;
}

bool OutputCheck::frameIn(const Entry& folder, const Entry& file) {
  if (!isFrameName(file.base)) return false;
  // A folder still to be made has no inode to compare, so the normalised text decides:
  // "out/frame_1.png" lies in "out".
  if (folder.exists && file.folderKnown) return folder.dev == file.parentDev && folder.ino == file.parentIno;
  const size_t slash = file.lexical.find_last_of('/');
  return slash != std::string::npos && file.lexical.substr(0, slash) == folder.lexical;
}

void OutputCheck::addInput(const std::string& shown, const std::string& path, int folder) {
  Entry e = identify(shown, path, folder);
  // Every input kept therefore has a device and inode for same() to compare.
  if (!e.exists) return;
  e.input = true;
  entries_.push_back(e);
}

void OutputCheck::addOutput(const std::string& shown, const std::string& path) {
  entries_.push_back(identify(shown, path, AT_FDCWD));
}

void OutputCheck::addFrameFolder(const std::string& shown, const std::string& path) {
  Entry e = identify(shown, path, AT_FDCWD);
  e.frameFolder = true;
  entries_.push_back(e);
}

std::optional<std::string> OutputCheck::clash() const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& a = entries_[i];
    if (a.input) continue;
    for (size_t j = 0; j < entries_.size(); ++j) {
      // With an input at 0 and outputs at 1 and 2, output 1 is checked against 0 and 2, output 2
      // only against 0.
      if (j == i || (j < i && !entries_[j].input)) continue;  // each pair of outputs once
      const Entry& b = entries_[j];
      if (b.input) {
        if (same(a, b)) return a.shown + " would replace the input " + b.shown;
        if (a.frameFolder && frameIn(a, b)) return a.shown + " would hold the input " + b.shown;
        continue;
      }
      if (a.lexical == "-" && b.lexical == "-") continue;  // the options' own check says it
      if (same(a, b)) return a.shown + " and " + b.shown + " are the same file";
      // Either of the two may be the frame folder, so the test runs both ways.
      if (a.frameFolder && frameIn(a, b)) return b.shown + " is one of the frames of " + a.shown;
      if (b.frameFolder && frameIn(b, a)) return a.shown + " is one of the frames of " + b.shown;
    }
  }
  return std::nullopt;
}

bool workingFolderGone() {
  struct stat here {};
  // A removed folder that is still the working one can answer stat(), but with a link count of 0.
  return stat(".", &here) != 0 || here.st_nlink == 0;
}

}  // namespace marshook::media
