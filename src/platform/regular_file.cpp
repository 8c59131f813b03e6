#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marshook::platform {
namespace {

int dataFolderFd = kCurrentFolder;
bool standardOutputClosed = false;

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return nullptr;  // errno's own text says it
  if (S_ISFIFO(mode)) return "Is a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "Is a character device, not a regular file";
  if (S_ISBLK(mode)) return "Is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "Is a socket, not a regular file";
  return "Is not a regular file";
}

std::FILE* refuse(int fd, std::string& reason, const char* text) {
  reason = text;
  close(fd);
  return nullptr;
}

}  // namespace

std::FILE* openRegularFile(const char* name, std::string& reason, int folder) {
  static_assert(kCurrentFolder == AT_FDCWD);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) return refuse(fd, reason, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) {
    const char* kind = kindOf(info.st_mode);
    return refuse(fd, reason, kind != nullptr ? kind : std::strerror(EISDIR));
  }
  // A regular file never blocks; the flag is dropped so that reads behave
  // as they would on any file opened the usual way.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return refuse(fd, reason, std::strerror(errno));
  }
  std::FILE* file = fdopen(fd, "r");
  if (file == nullptr) return refuse(fd, reason, std::strerror(errno));
  return file;
}

void setDataFolder(int folder) {
  if (dataFolderFd >= 0 && dataFolderFd != folder) close(dataFolderFd);
  dataFolderFd = folder;
}

int dataFolder() { return dataFolderFd; }

std::FILE* openDataFile(const char* name, std::string& reason) {
  return openRegularFile(name, reason, dataFolderFd);
}

void claimStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) standardOutputClosed = true;
    // open() takes the lowest free descriptor: this one.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool standardOutputWasClosed() { return standardOutputClosed; }

}  // namespace marshook::platform
