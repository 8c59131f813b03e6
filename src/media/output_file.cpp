#include "media/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/regular_file.h"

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

bool OutputFile::fail(int error) { return failWith(std::strerror(error != 0 ? error : EIO)); }

bool OutputFile::failWith(const std::string& reason) {
  failed_ = true;
  reason_ = reason;
  return false;
}

bool OutputFile::open(const std::string& path) {
  name_ = path;
  failed_ = false;
  reason_.clear();
  direct_ = false;
  if (path == "-") {
    name_ = "standard output";
    // It would be /dev/null now: the frames would vanish with exit 0.
    if (platform::standardOutputWasClosed()) return failWith("standard output was closed when the program started");
    direct_ = true;
    file_ = stdout;
    noteStreamPosition(STDOUT_FILENO);
    return true;
  }
  std::string target;
  if (!followLinks(path, target)) return false;
  struct stat existing {};
  if (stat(target.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) return fail(EISDIR);
    if (!S_ISREG(existing.st_mode)) return openDirect(target, O_WRONLY);
    // What a shell redirect would refuse, so is the replacement (which
    // would take the file over as the caller's own).
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
    return openBeside(target, &existing);
  }
  if (errno != ENOENT) return fail(errno);
  if (insideDev(parentOf(target))) return openDirect(target, O_WRONLY | O_CREAT | O_TRUNC);
  return openBeside(target, nullptr);
}

bool OutputFile::followLinks(const std::string& path, std::string& target) {
  // By hand rather than realpath(): a path longer than PATH_MAX (through a
  // deep relative folder) must still work. Only the last component matters:
  // the rename goes into whatever folder the name resolves in.
  target = path;
  for (int hops = 0;; ++hops) {
    struct stat link {};
    if (lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    if (hops == 40) return fail(ELOOP);
    std::string to(static_cast<size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
    const ssize_t got = readlink(target.c_str(), to.data(), to.size());
    if (got <= 0) return fail(got < 0 ? errno : ENOENT);
    to.resize(static_cast<size_t>(got));
    target = to.front() == '/' || target.find('/') == std::string::npos ? to : parentOf(target) + "/" + to;
    struct stat named {};
    if (stat(target.c_str(), &named) != 0 && errno == ENOENT && lstat(target.c_str(), &named) != 0) {
      // A shell redirect would make the file the link names, wherever that
      // is; cp refuses, and so do we: a link left dangling is no request to
      // create a file in some other folder.
      return failWith("a link to " + to + ", which does not exist: not written through");
    }
  }
}

void OutputFile::noteStreamPosition(int fd) {
  // Seeking to fill in sizes is only safe where a write lands where the
  // position says: a regular file or a block device not opened for
  // appending (>> in a shell appends every write at the end whatever the
  // position). Anything else is streamed.
  struct stat status {};
  const int flags = fcntl(fd, F_GETFL);
  const bool placed = fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) &&
                      flags >= 0 && (flags & O_APPEND) == 0;
  const off_t at = placed ? lseek(fd, 0, SEEK_CUR) : -1;
  seekable_ = at >= 0;
  origin_ = at >= 0 ? at : 0;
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
  noteStreamPosition(fd);
  return true;
}

bool OutputFile::openBeside(const std::string& finalPath, const struct stat* existing) {
  // Hidden, and with a suffix no player takes for a finished file.
  std::string pattern = parentOf(finalPath) + "/." + baseOf(finalPath) + ".XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    fail(error);
    // The file itself may be writable: say what was refused.
    if (existing != nullptr && (error == EACCES || error == EROFS || error == EPERM)) {
      reason_ += " (in its folder, where the new file is made beside it before it replaces the old)";
    }
    return false;
  }
  remember(pattern);
  tempPath_ = pattern;
  // A file replaced keeps its owner and group where we may give them (as
  // root), as a shell redirect into it would; chown before chmod, which it
  // would undo the set-id bits of.
  if (existing != nullptr && (existing->st_uid != geteuid() || existing->st_gid != getegid())) {
    if (fchown(fd, existing->st_uid, existing->st_gid) != 0 && fchown(fd, geteuid(), existing->st_gid) != 0) {
      // Not ours to give: the new file is the caller's, as with cp.
    }
  }
  // mkostemp makes it private; the result gets the mode the user expects.
  const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : newFileMode();
  if (fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    dropTemporary();
    return fail(error);
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    dropTemporary();
    return fail(error);
  }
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
    dropTemporary();
    return fail(!flushed ? flushError : closeError);
  }
  if (tempPath_.empty()) return true;
  if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
    const int error = errno;
    dropTemporary();
    return fail(error);
  }
  forget();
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
  dropTemporary();
}

void OutputFile::dropTemporary() {
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  forget();
  tempPath_.clear();
}

// The temporaries in the making, for removeTemporaries() from a signal
// handler: fixed slots of copies made before the handler can need them.
namespace {
constexpr int kTemporarySlots = 32;
std::atomic<char*> temporaries[kTemporarySlots];
}  // namespace

void OutputFile::remember(const std::string& path) {
  char* copy = strdup(path.c_str());
  for (std::atomic<char*>& slot : temporaries) {
    char* empty = nullptr;
    if (copy != nullptr && slot.compare_exchange_strong(empty, copy)) {
      slot_ = &slot - temporaries;
      return;
    }
  }
  std::free(copy);  // more outputs than slots: this one is not removed by a second signal
}

void OutputFile::forget() {
  if (slot_ < 0) return;
  std::free(temporaries[slot_].exchange(nullptr));
  slot_ = -1;
}

void OutputFile::removeTemporaries() {
  for (std::atomic<char*>& slot : temporaries) {
    if (char* path = slot.load()) unlink(path);
  }
}

}  // namespace marshook::media
