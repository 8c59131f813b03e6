#pragma once

// Before anything is written: no output may be an input, another output or
// (with "-") the file standard output already writes to. Files are compared
// by what they are (device and inode, through links, hard links included),
// names not made yet by their folder and name, and a folder of PNG frames
// by the frame names it will hold.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace marshook::media {

class OutputCheck {
 public:
  // `shown` names it in the message: "--model my.3d1", "the palette
  // d/gray256.pal". A relative name is taken from `folder` (a descriptor,
  // or AT_FDCWD). Inputs that do not exist are left out.
  void addInput(const std::string& shown, const std::string& path, int folder);
  // A file output, or "-" for standard output.
  void addOutput(const std::string& shown, const std::string& path);
  // A folder that will hold frame_NNNN.png files.
  void addFrameFolder(const std::string& shown, const std::string& path);

  // "--gif a.out and --rgb a.out are the same file", or nothing.
  std::optional<std::string> clash() const;

 private:
  struct Entry {
    std::string shown;
    bool input = false;
    bool frameFolder = false;
    bool exists = false;         // dev and ino are the file's own
    bool folderKnown = false;    // parentDev, parentIno and base name the file to be made
    dev_t dev = 0, parentDev = 0;
    ino_t ino = 0, parentIno = 0;
    std::string base;
    std::string lexical;  // the path, lexically normal, for what is not there yet
  };
  static Entry identify(const std::string& shown, const std::string& path, int folder);
  static bool same(const Entry& a, const Entry& b);
  static bool frameIn(const Entry& folder, const Entry& file);

  std::vector<Entry> entries_;
};

// True when the folder the program was started in has been removed: a
// relative output could not be made there.
bool workingFolderGone();

}  // namespace marshook::media
