#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct stat;

namespace marshook::media {

// An output that never passes for whole before it is. A regular file, or a
// name not taken yet, is written to a hidden temporary file beside it and
// renamed into place by commit(), so that a failed or abandoned run leaves
// the old file (or none) rather than a cut-off one. A device, a FIFO or "-"
// (standard output) cannot be renamed into: those are written directly, and
// a failure is all there is to report. Nothing temporary is ever made in
// /dev.
//
// Every call returns false on failure and keeps the reason (the system's
// words for it) in reason(); a failed output stays failed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons what was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Refuses, as a shell redirect would, a file the caller may not write
  // and "-" when standard output was closed at start; refuses a link to a
  // file that does not exist (as cp does). A link to a file replaces the
  // file it names.
  bool open(const std::string& path);
  bool write(const void* data, size_t size);

  // Containers that go back to fill in sizes and indexes need these. A pipe
  // cannot seek; positions count from where the output started.
  bool seekable() const { return seekable_; }
  int64_t seek(int64_t offset, int whence);
  // The size written so far, or -1 where unknown.
  int64_t size();

  // Flushes and closes, then renames the temporary into place.
  bool commit();
  // Closes and removes the temporary; a direct output is just closed.
  void abandon();

  // Removes every temporary not yet renamed into place, of every
  // OutputFile; safe in a signal handler, for a program that must end at
  // once.
  static void removeTemporaries();

  // The path as given, or "standard output" for "-".
  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  // True when written in place (a device, a FIFO, standard output).
  bool direct() const { return direct_; }
  bool isOpen() const { return file_ != nullptr; }

 private:
  bool fail(int error);
  bool failWith(const std::string& reason);
  bool followLinks(const std::string& path, std::string& target);
  void noteStreamPosition(int fd);
  void remember(const std::string& path);
  void forget();
  void dropTemporary();
  bool openDirect(const std::string& path, int flags);
  bool openBeside(const std::string& finalPath, const struct stat* existing);
  void closeFile();

  std::string name_;
  std::string finalPath_;  // where commit() renames to; empty when direct
  std::string tempPath_;
  std::FILE* file_ = nullptr;
  int64_t origin_ = 0;  // where a seekable direct output started
  bool direct_ = false;
  bool seekable_ = false;
  bool failed_ = false;
  long slot_ = -1;  // where removeTemporaries() finds tempPath_
  std::string reason_;
};

}  // namespace marshook::media
