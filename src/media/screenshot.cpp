#include "media/screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/png_writer.h"

namespace marshook::media {
namespace {

constexpr int kMaxScreenshots = 9999;

}  // namespace

std::string saveScreenshot(const std::string& folder, const uint8_t* frame, const platform::Dac& dac) {
  const std::string base = folder.empty() ? std::string(".") : folder;
  const std::string partial = base + "/.marshook_screenshot." + std::to_string(getpid()) + ".part";
  std::string error;
  if (!writeIndexedPng(partial, frame, dac, error)) {
    // The reason names the hidden file the picture is first written to; the
    // folder is what the user knows.
    const std::string hidden = partial + ": ";
    if (error.compare(0, hidden.size(), hidden) == 0) error.erase(0, hidden.size());
    std::fprintf(stderr, "%s: cannot save the screenshot: %s\n", base.c_str(), error.c_str());
    return "";
  }
  // A hard link takes a name only where it is free, in one step: two players
  // saving into one folder at once never take the same number.
  for (int n = 1; n <= kMaxScreenshots; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "marshook_%04d.png", n);
    const std::string path = base + "/" + name;
    if (link(partial.c_str(), path.c_str()) == 0) {
      unlink(partial.c_str());
      return name;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: a free name, taken by renaming.
    if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {
      if (access(path.c_str(), F_OK) == 0) continue;
      if (std::rename(partial.c_str(), path.c_str()) == 0) return name;
    }
    std::fprintf(stderr, "%s: cannot save the screenshot: %s\n", path.c_str(), std::strerror(errno));
    unlink(partial.c_str());
    return "";
  }
  std::fprintf(stderr, "%s: cannot save the screenshot: marshook_0001.png to marshook_%04d.png all taken\n",
               base.c_str(), kMaxScreenshots);
  unlink(partial.c_str());
  return "";
}

}  // namespace marshook::media
