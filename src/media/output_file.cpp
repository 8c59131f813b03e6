#include "media/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace marshook::media {
namespace {

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// /dev holds devices, not files of ours: nothing is made there but what the
// user names.
bool insideDev(const std::string& folder) {
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr) return false;
  return std::strcmp(resolved, "/dev") == 0 || std::strncmp(resolved, "/dev/", 5) == 0;
}

mode_t newFileMode() {
  // The mode a plain create would give; umask can only be read by setting it.
  static const mode_t mask = [] {
    const mode_t m = umask(022);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

}  // namespace

OutputFile::~OutputFile() {
  if (file_ != nullptr) abandon();
}

bool OutputFile::fail(int error) {
  failed_ = true;
  reason_ = std::strerror(error != 0 ? error : EIO);
  return false;
}

bool OutputFile::open(const std::string& path) {
  name_ = path;
  failed_ = false;
  reason_.clear();
  direct_ = false;
  if (path == "-") {
    name_ = "standard output";
    direct_ = true;
    file_ = stdout;
    const off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    seekable_ = at >= 0;
    origin_ = at >= 0 ? at : 0;
    return true;
  }
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return fail(EISDIR);
    if (!S_ISREG(existing.st_mode)) return openDirect(path, O_WRONLY);
    // Through a link, the file it names is the one replaced.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return fail(errno);
    return openBeside(resolved, &existing);
  }
  if (errno != ENOENT) return fail(errno);
  if (insideDev(parentOf(path))) return openDirect(path, O_WRONLY | O_CREAT | O_TRUNC);
  return openBeside(path, nullptr);
}

bool OutputFile::openDirect(const std::string& path, int flags) {
  // A FIFO waits here for its reader, as any program writing to it would.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, newFileMode());
  if (fd < 0) return fail(errno);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    return fail(error);
  }
  direct_ = true;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  seekable_ = at >= 0;
  origin_ = at >= 0 ? at : 0;
  return true;
}

bool OutputFile::openBeside(const std::string& finalPath, const struct stat* existing) {
  // Hidden, and with a suffix no player takes for a finished file.
  std::string pattern = parentOf(finalPath) + "/." + baseOf(finalPath) + ".XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  // mkostemp makes it private; the result gets the mode the user expects.
  const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : newFileMode();
  if (fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    unlink(pattern.c_str());
    return fail(error);
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    unlink(pattern.c_str());
    return fail(error);
  }
  tempPath_ = pattern;
  finalPath_ = finalPath;
  seekable_ = true;
  origin_ = 0;
  return true;
}

bool OutputFile::write(const void* data, size_t size) {
  if (failed_ || file_ == nullptr) return false;
  if (size == 0) return true;
  errno = 0;
  if (std::fwrite(data, 1, size, file_) != size) return fail(errno);
  return true;
}

int64_t OutputFile::seek(int64_t offset, int whence) {
  if (failed_ || file_ == nullptr || !seekable_) return -1;
  if (whence == SEEK_SET) offset += origin_;
  errno = 0;
  if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) {
    fail(errno);
    return -1;
  }
  return static_cast<int64_t>(ftello(file_)) - origin_;
}

int64_t OutputFile::size() {
  if (failed_ || file_ == nullptr || !seekable_) return -1;
  if (std::fflush(file_) != 0) {
    fail(errno);
    return -1;
  }
  struct stat status {};
  if (fstat(fileno(file_), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size) - origin_;
}

void OutputFile::closeFile() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool OutputFile::commit() {
  if (file_ == nullptr) return false;
  if (failed_) {
    abandon();
    return false;
  }
  errno = 0;
  // Standard output is closed too: where a full disk or a closed pipe
  // finally shows.
  const bool flushed = std::fflush(file_) == 0;
  const int flushError = errno;
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  const bool closed = std::fclose(file) == 0;
  const int closeError = errno;
  if (!flushed || !closed) {
    if (!tempPath_.empty()) unlink(tempPath_.c_str());
    tempPath_.clear();
    return fail(!flushed ? flushError : closeError);
  }
  if (tempPath_.empty()) return true;
  if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
    const int error = errno;
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return fail(error);
  }
  tempPath_.clear();
  return true;
}

void OutputFile::abandon() {
  // Standard output stays open: the run may still have to say something.
  if (file_ == stdout) {
    std::fflush(stdout);
    file_ = nullptr;
  } else {
    closeFile();
  }
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

}  // namespace marshook::media
