#include "media/screenshot.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "media/png_writer.h"

namespace marshook::media {
namespace {

constexpr int kMaxScreenshots = 9999;

// The one line on stderr, kept for the caller too.
void fail(std::string* failure, const char* format, ...) {
  char line[4096];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::fprintf(stderr, "%s\n", line);
  if (failure != nullptr) *failure = line;
}

// What xdg-user-dir says; it answers the home folder itself when the user
// has no pictures folder set, and that is no answer here.
std::string picturesFolder(const std::string& home) {
  std::string answer;
  if (std::FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
    char line[4096];
    if (std::fgets(line, sizeof line, pipe) != nullptr) answer = line;
    pclose(pipe);
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '/')) answer.pop_back();
  std::string homeFolder = home;
  while (homeFolder.size() > 1 && homeFolder.back() == '/') homeFolder.pop_back();
  if (!answer.empty() && answer.front() == '/' && answer != homeFolder) return answer;
  return homeFolder + "/Pictures";
}

}  // namespace

std::string defaultScreenshotFolder(const std::string& fallback) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return fallback;
  const std::string folder = picturesFolder(home) + "/marshook";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!error && std::filesystem::is_directory(folder, error) && access(folder.c_str(), W_OK | X_OK) == 0) {
    return folder;
  }
  return fallback;
}

std::string saveScreenshot(const std::string& folder, const uint8_t* frame, const platform::Dac& dac,
                           std::string* failure) {
  const std::string base = folder.empty() ? std::string(".") : folder;
  const std::string partial = base + "/.marshook_screenshot." + std::to_string(getpid()) + ".part";
  std::string error;
  if (!writeIndexedPng(partial, frame, dac, error)) {
    // The reason names the hidden file the picture is first written to; the
    // folder is what the user knows.
    const std::string hidden = partial + ": ";
    if (error.compare(0, hidden.size(), hidden) == 0) error.erase(0, hidden.size());
    fail(failure, "%s: cannot save the screenshot: %s", base.c_str(), error.c_str());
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
    fail(failure, "%s: cannot save the screenshot: %s", path.c_str(), std::strerror(errno));
    unlink(partial.c_str());
    return "";
  }
  fail(failure, "%s: cannot save the screenshot: marshook_0001.png to marshook_%04d.png all taken", base.c_str(),
       kMaxScreenshots);
  unlink(partial.c_str());
  return "";
}

}  // namespace marshook::media
