#include "open/open_model.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "cli/exit_status.h"
#include "platform/platform.h"

extern char** environ;

namespace marshook::open {
namespace {

namespace fs = std::filesystem;

// Bumped when what the key covers changes, so that old entries are left alone.
constexpr const char* kCacheKeyTag = "marshook model cache 1";
// The options the importer runs with here: its defaults.
const std::vector<std::string> kImportOptions;
// How long an interrupted importer has to end its own work before SIGKILL.
constexpr auto kGraceBeforeKill = std::chrono::seconds(3);

std::string systemReason(int error) { return std::strerror(error); }

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

fs::path ownExecutable() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self;
}

// Beside the program first, so that a build tree's or a prefix's programs
// run their own importer, never an older one that PATH finds first.
std::string findImporter() {
  const fs::path self = ownExecutable();
  if (!self.empty()) {
    const fs::path beside = self.parent_path() / "marshook-import";
    if (isExecutableFile(beside)) return beside.string();
#ifdef MARSHOOK_BUILD_TREE_IMPORTER
    const fs::path buildTree = fs::weakly_canonical(MARSHOOK_BUILD_TREE);
    const std::string selfText = fs::weakly_canonical(self).string();
    const std::string treeText = buildTree.string() + "/";
    if (selfText.compare(0, treeText.size(), treeText) == 0 && isExecutableFile(MARSHOOK_BUILD_TREE_IMPORTER)) {
      return MARSHOOK_BUILD_TREE_IMPORTER;
    }
#endif
  }
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "marshook-import";
    if (isExecutableFile(candidate)) return fs::absolute(candidate).string();
    start = end + 1;
  }
  return "";
}

std::string hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

class Sha256 {
 public:
  Sha256() : context_(av_sha_alloc()) {
    if (context_ != nullptr) av_sha_init(context_, 256);
  }
  ~Sha256() { av_free(context_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  bool ok() const { return context_ != nullptr; }
  void add(const void* data, size_t size) { av_sha_update(context_, static_cast<const uint8_t*>(data), size); }
  void add(const std::string& text) { add(text.data(), text.size() + 1); }  // with its end, so fields stay apart
  std::string digest() {
    uint8_t bytes[32];
    av_sha_final(context_, bytes);
    return hex(bytes, sizeof bytes);
  }

 private:
  AVSHA* context_;
};

// The content's digest; false with the reason where it cannot be read.
bool hashFile(const std::string& path, std::string& digest, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = systemReason(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = S_ISDIR(status.st_mode) ? "is a folder" : "not a regular file";
    close(fd);
    return false;
  }
  Sha256 sha;
  if (!sha.ok()) {
    close(fd);
    reason = "not enough memory";
    return false;
  }
  static uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      reason = systemReason(errno);
      close(fd);
      return false;
    }
    sha.add(chunk, static_cast<size_t>(got));
  }
  close(fd);
  digest = sha.digest();
  return true;
}

// Set by SIGINT and SIGTERM while the importer runs; the handler also
// writes a byte to the watch's pipe, so that a wait that began a moment
// after the signal still ends at once.
volatile std::sig_atomic_t interruptedBy = 0;
int interruptPipe = -1;
void onInterrupt(int signal) {
  interruptedBy = signal;
  const int saved = errno;
  if (interruptPipe >= 0) {
    const char byte = 1;
    const ssize_t ignored = write(interruptPipe, &byte, 1);  // a full pipe already holds a byte that wakes
    (void)ignored;
  }
  errno = saved;
}

// Catches Ctrl+C and SIGTERM for as long as it lives, so that the importer
// is ended and its folder removed.
class InterruptWatch {
 public:
  InterruptWatch() {
    interruptedBy = 0;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wake_ = ends[0];
      interruptPipe = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~InterruptWatch() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    if (wake_ >= 0) {
      close(interruptPipe);
      interruptPipe = -1;
      close(wake_);
    }
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
  bool interrupted() const { return interruptedBy != 0; }

  // Until `fd` (-1 for none) can be read, an interruption comes (once
  // interrupted, no longer), or `milliseconds` have passed (-1: no limit).
  void wait(int fd, int milliseconds) const {
    struct pollfd ready[2];
    nfds_t count = 0;
    if (fd >= 0) ready[count++] = {fd, POLLIN, 0};
    if (wake_ >= 0 && !interrupted()) ready[count++] = {wake_, POLLIN, 0};
    if (wake_ < 0 && milliseconds < 0) milliseconds = 20;  // nothing wakes us: look again soon
    poll(ready, count, milliseconds);
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  int wake_ = -1;
};

struct ChildResult {
  bool started = false;
  int spawnError = 0;
  bool interrupted = false;
  int status = 0;  // as waitpid gives it
  std::string output;  // its standard output, when captured
};

// Runs `argv` with standard input from /dev/null and one of standard
// output and standard error captured, the other thrown away. The child gets
// no descriptor of ours but those three: everything else here is opened
// close-on-exec.
ChildResult runChild(const std::vector<std::string>& argv, int captured, const InterruptWatch& watch) {
  ChildResult result;
  int pipeEnds[2] = {-1, -1};
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    result.spawnError = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], captured);
  posix_spawn_file_actions_addopen(&actions, captured == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    result.spawnError = spawned;
    return result;
  }
  result.started = true;
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  char chunk[512];
  while (!watch.interrupted()) {
    watch.wait(pipeEnds[0], -1);
    const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
    if (got > 0 && result.output.size() < 65536) result.output.append(chunk, static_cast<size_t>(got));
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
  close(pipeEnds[0]);
  // Interrupted, the child gets SIGTERM to end its own work cleanly, and
  // SIGKILL when it has not ended a few seconds later.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));  // readable once the child has ended
  using Clock = std::chrono::steady_clock;
  Clock::time_point terminated{};
  bool told = false, killed = false;
  for (;;) {
    const pid_t got = waitpid(child, &result.status, WNOHANG);
    if (got == child || (got < 0 && errno != EINTR)) break;
    if (watch.interrupted() && !told) {
      kill(child, SIGTERM);
      terminated = Clock::now();
      told = true;
    } else if (told && !killed && Clock::now() - terminated >= kGraceBeforeKill) {
      kill(child, SIGKILL);
      killed = true;
    }
    watch.wait(ended, told ? 100 : ended >= 0 ? -1 : 20);
  }
  if (ended >= 0) close(ended);
  result.interrupted = watch.interrupted();
  return result;
}

// What the cache key takes from the importer: the version it says, and
// which file it is (a build tree's importer keeps its version while its
// code changes).
bool importerIdentity(const std::string& importer, std::string& identity, const InterruptWatch& watch) {
  const ChildResult run = runChild({importer, "--version"}, STDOUT_FILENO, watch);
  if (!run.started || run.interrupted || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return false;
  const std::string firstLine = run.output.substr(0, run.output.find('\n'));
  struct stat status {};
  if (stat(importer.c_str(), &status) != 0) return false;
  identity = firstLine + "\n" + std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
             std::to_string(status.st_mtim.tv_nsec);
  return true;
}

std::string defaultCacheFolder() {
  // XDG base directories: a relative value is to be ignored.
  const char* cacheHome = std::getenv("XDG_CACHE_HOME");
  if (cacheHome != nullptr && cacheHome[0] == '/') return (fs::path(cacheHome) / "marshook").string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return (fs::path(home) / ".cache" / "marshook").string();
  return "";
}

// The cache entry's name: the mesh's own name, so that the line saying
// where it went reads, and the key.
std::string entryName(const std::string& path, const std::string& key) {
  std::string stem = fs::path(path).stem().string();
  for (char& c : stem) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    if (!plain) c = '_';
  }
  if (stem.size() > 64) stem.resize(64);
  return stem + "-" + key.substr(0, 32) + ".3d1";
}

// Folders made for one run, where the cache could not take the model.
std::mutex temporaryLock;
std::vector<std::string>& temporaryFolders() {
  static std::vector<std::string> folders;
  return folders;
}

void removeTemporaryFolders() {
  std::lock_guard<std::mutex> hold(temporaryLock);
  std::error_code error;
  for (const std::string& folder : temporaryFolders()) fs::remove_all(folder, error);
  temporaryFolders().clear();
}

void keepUntilExit(const std::string& folder) {
  std::lock_guard<std::mutex> hold(temporaryLock);
  // The list first, so that it outlives the handler that reads it at exit.
  std::vector<std::string>& folders = temporaryFolders();
  static const bool registered = std::atexit(removeTemporaryFolders) == 0;
  (void)registered;
  folders.push_back(folder);
}

// A private folder for the import, under $TMPDIR.
std::string makeWorkFolder(std::string& reason) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) +
                        "/marshook-import-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    reason = systemReason(errno);
    return "";
  }
  return pattern;
}

bool makeFolders(const fs::path& folder, std::string& reason) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  if (!folder.parent_path().empty() && folder.parent_path() != folder && !makeFolders(folder.parent_path(), reason)) {
    return false;
  }
  // Private, as the XDG base directory rules ask of the cache's own.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = systemReason(errno);
    return false;
  }
  return true;
}

// Copies `from` to `to` through a temporary beside it, renamed into place
// when whole, so that the cache never holds a model cut short.
bool storeInCache(const std::string& from, const std::string& to, std::string& reason) {
  if (!makeFolders(fs::path(to).parent_path(), reason)) return false;
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) {
    reason = systemReason(errno);
    return false;
  }
  std::string temporary = to + ".XXXXXX";
  const int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    reason = systemReason(errno);
    return false;
  }
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  int error = ok ? 0 : errno;
  static char chunk[1 << 16];
  while (ok) {
    const ssize_t got = read(in, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = write(out, chunk + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        error = put < 0 ? errno : ENOSPC;
        ok = false;
      } else {
        done += put;
      }
    }
  }
  if (in >= 0) close(in);
  // A mkstemp file is the user's alone; a cache entry reads like any file.
  if (ok && fchmod(out, 0644) != 0) {
    error = errno;
    ok = false;
  }
  if (close(out) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (ok && rename(temporary.c_str(), to.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temporary.c_str());
    reason = systemReason(error);
  }
  return ok;
}

std::string describeEnd(int status) {
  if (WIFSIGNALED(status)) {
    const char* name = strsignal(WTERMSIG(status));
    return std::string("ended by a signal (") + (name != nullptr ? name : "unknown") + ")";
  }
  return "ended with status " + std::to_string(WEXITSTATUS(status));
}

ModelFile importMesh(const std::string& path, const OpenOptions& options) {
  const char* program = options.program;
  ModelFile result;
  std::string digest, reason;
  if (!hashFile(path, digest, reason)) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: %s: cannot read: %s\n", program, path.c_str(), reason.c_str());
    return result;
  }
  const std::string importer = options.importer.empty() ? findImporter() : options.importer;
  if (importer.empty()) {
    platform::beginErrorLine();
    std::fprintf(stderr,
                 "%s: %s: not a .3d1 model, and marshook-import, which turns a mesh into one, is not installed "
                 "(it comes with the package marshook-tools)\n",
                 program, path.c_str());
    return result;
  }
  InterruptWatch watch;
  auto interrupted = [&](const std::string& folder) {
    std::error_code error;
    if (!folder.empty()) fs::remove_all(folder, error);
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: %s: interrupted during the import; nothing kept\n", program, path.c_str());
    result.status = OpenStatus::Interrupted;
    return result;
  };

  std::string identity;
  if (!importerIdentity(importer, identity, watch)) {
    if (watch.interrupted()) return interrupted("");
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: %s: %s does not run\n", program, path.c_str(), importer.c_str());
    return result;
  }
  Sha256 key;
  if (!key.ok()) return result;
  key.add(kCacheKeyTag);
  key.add(digest);
  key.add(identity);
  for (const std::string& option : kImportOptions) key.add(option);
  const std::string keyText = key.digest();

  const std::string cacheFolder = options.cacheFolder.empty() ? defaultCacheFolder() : options.cacheFolder;
  const std::string entry = cacheFolder.empty() ? "" : (fs::path(cacheFolder) / entryName(path, keyText)).string();
  std::error_code error;
  if (!entry.empty() && fs::is_regular_file(entry, error) && access(entry.c_str(), R_OK) == 0) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: %s: imported before, taken from the cache: %s\n", program, path.c_str(), entry.c_str());
    result.status = OpenStatus::Opened;
    result.path = entry;
    return result;
  }

  const std::string work = makeWorkFolder(reason);
  if (work.empty()) {
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: %s: cannot make a folder for the import: %s\n", program, path.c_str(), reason.c_str());
    return result;
  }
  const std::string imported = work + "/" + entryName(path, keyText);
  std::vector<std::string> argv{importer};
  argv.insert(argv.end(), kImportOptions.begin(), kImportOptions.end());
  argv.push_back(path);
  argv.push_back(imported);
  // Its lines on stderr are kept for a failure: on success they would only
  // name the folder it wrote in, which is not where the model stays.
  const ChildResult run = runChild(argv, STDERR_FILENO, watch);
  if (run.interrupted) return interrupted(work);
  if (!run.started || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0 ||
      !fs::is_regular_file(imported, error)) {
    fs::remove_all(work, error);
    platform::beginErrorLine();
    if (!run.started) {
      std::fprintf(stderr, "%s: %s: cannot run %s: %s\n", program, path.c_str(), importer.c_str(),
                   systemReason(run.spawnError).c_str());
    } else if (!run.output.empty()) {
      std::fputs(run.output.c_str(), stderr);
      if (run.output.back() != '\n') std::fputc('\n', stderr);
    } else if (WIFSIGNALED(run.status)) {
      // The importer said nothing of its own.
      std::fprintf(stderr, "%s: %s: the importer %s; nothing to show\n", program, path.c_str(),
                   describeEnd(run.status).c_str());
    }
    return result;
  }

  result.status = OpenStatus::Opened;
  if (!entry.empty() && storeInCache(imported, entry, reason)) {
    fs::remove_all(work, error);
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: %s: imported into the cache: %s\n", program, path.c_str(), entry.c_str());
    result.path = entry;
  } else {
    if (entry.empty()) reason = "no HOME or XDG_CACHE_HOME";
    keepUntilExit(work);
    platform::beginErrorLine();
    std::fprintf(stderr, "%s: %s: the cache %s cannot be written (%s); imported into %s for this run only\n", program,
                 path.c_str(), cacheFolder.empty() ? "folder" : cacheFolder.c_str(), reason.c_str(),
                 imported.c_str());
    result.path = imported;
  }
  if (watch.interrupted()) return interrupted("");
  return result;
}

}  // namespace

int exitStatusOf(OpenStatus status) {
  switch (status) {
    case OpenStatus::Opened:
      return cli::kExitOk;
    case OpenStatus::Interrupted:
      return cli::kExitInterrupted;
    case OpenStatus::Failed:
      break;
  }
  return cli::kExitRunFailed;
}

bool isModelFileName(const std::string& path) {
  if (path.size() < 4) return false;
  const std::string end = path.substr(path.size() - 4);
  return end[0] == '.' && end[1] == '3' && (end[2] == 'd' || end[2] == 'D') && end[3] == '1';
}

ModelFile modelFileFor(const std::string& path, const OpenOptions& options) {
  if (isModelFileName(path)) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return {OpenStatus::Opened, error ? path : absolute.lexically_normal().string()};
  }
  ModelFile file = importMesh(path, options);
  if (file.status == OpenStatus::Opened) file.path = fs::absolute(file.path).lexically_normal().string();
  return file;
}

OpenedModel openModel(const std::string& path, const OpenOptions& options) {
  OpenedModel opened;
  const ModelFile file = modelFileFor(path, options);
  opened.status = file.status;
  opened.path = file.path;
  if (file.status != OpenStatus::Opened) return opened;
  opened.model = std::make_unique<Model>(file.path.c_str());
  if (opened.model->objectCount == 0) {
    opened.status = OpenStatus::Failed;
    opened.model.reset();
  }
  return opened;
}

}  // namespace marshook::open
