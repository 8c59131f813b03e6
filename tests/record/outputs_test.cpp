// The recorder as a user runs it: its outputs on standard output, on
// devices, on a full file system, and cut short by Ctrl+C, each read back
// whole with the libraries that read such files (giflib, libpng, FFmpeg's)
// and with ffprobe.

#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/decoded_video.h"
#include "media/gif_frames.h"
#include "media/scratch_folder.h"

namespace marshook::testing {
namespace {

namespace fs = std::filesystem;

// 52 + 250 frames, and none of the third phase.
constexpr int kShortRun = 302;
constexpr const char* kShort[] = {"--key-after", "0"};

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> recorderLines(const std::string& err) {
  std::vector<std::string> out;
  for (const std::string& line : lines(err)) {
    if (line.rfind("marshook-record:", 0) == 0) out.push_back(line);
  }
  return out;
}

// Every name in a folder, hidden ones too.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder of the demo's data of its own, so that what the recorder leaves
// in its data folder shows.
fs::path dataCopy(const fs::path& dir) {
  const fs::path data = dir / "data";
  fs::create_directories(data);
  for (const auto& entry : fs::directory_iterator(MARSHOOK_DATA_DIR)) {
    fs::copy_file(entry.path(), data / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
  return data;
}

struct Started {
  pid_t pid = -1;
  fs::path out, err;
};

// Runs the recorder from `folder` with standard output and error in files.
Started start(const fs::path& folder, const std::vector<std::string>& args) {
  Started s;
  s.out = folder / "stdout.bin";
  s.err = folder / "stderr.txt";
  std::vector<std::string> argv = {MARSHOOK_RECORD};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  s.pid = fork();
  if (s.pid == 0) {
    const int out = ::open(s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  return s;
}

// The exit status, or -1 (after killing it) when it takes over a minute.
int wait(const Started& s) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(s.pid, &status, WNOHANG);
    if (done == s.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(s.pid, SIGKILL);
      waitpid(s.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Waits until a hidden temporary beside `final` has grown past `bytes`:
// the recording is well under way.
bool waitForTemporary(const fs::path& final, uintmax_t bytes) {
  const std::string prefix = "." + final.filename().string() + ".";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator(final.parent_path())) {
      std::error_code ignored;
      if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.file_size(ignored) > bytes) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The frame count the summary gives: "... N frames (phase 1: ...".
int summaryFrames(const std::string& err) {
  for (const std::string& line : recorderLines(err)) {
    const size_t at = line.find(" frames (phase 1");
    if (at == std::string::npos) continue;
    size_t begin = at;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(line[begin - 1]))) --begin;
    return std::stoi(line.substr(begin, at - begin));
  }
  return -1;
}

// A PNG's palette colours per pixel (native 0x00RRGGBB), or nothing when
// libpng cannot read it whole.
std::optional<std::vector<uint32_t>> pngColours(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::optional<std::vector<uint32_t>> result;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    png_bytepp rows = png_get_rows(png, info);
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const png_color& c = palette[rows[y][x]];
        pixels.push_back(uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue);
      }
    }
    result = std::move(pixels);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return result;
}

// What ffprobe says of the first video stream, counting its frames by
// reading them all; empty where ffprobe is missing or fails.
std::map<std::string, std::string> probe(const fs::path& path) {
  std::map<std::string, std::string> fields;
#ifdef MARSHOOK_FFPROBE
  const std::string command = std::string("'") + MARSHOOK_FFPROBE +
                              "' -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,"
                              "r_frame_rate,avg_frame_rate,nb_read_frames:format=format_name "
                              "-of default=noprint_wrappers=1 '" +
                              path.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t equals = text.find('=');
    if (equals != std::string::npos) fields[text.substr(0, equals)] = text.substr(equals + 1);
  }
  if (pclose(pipe) != 0) fields.clear();
#else
  (void)path;
#endif
  return fields;
}

bool haveFfprobe() {
#ifdef MARSHOOK_FFPROBE
  return true;
#else
  return false;
#endif
}

// A tiny tmpfs that fills up within a few frames; nothing when this test
// may not mount one (it needs root).
class FullFileSystem {
 public:
  explicit FullFileSystem(const fs::path& where) : path_(where) {
    fs::create_directories(path_);
    mounted_ = mount("marshook-test", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=96k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~FullFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return path_; }
  void empty() const {
    for (const auto& entry : fs::directory_iterator(path_)) fs::remove_all(entry.path());
  }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string why_;
};

struct Outcome {
  fs::path folder;  // where the recorder ran
  fs::path data;    // its data folder
  fs::path full;    // the full file system, when there is one
  int status = 0;
  std::string out, err;
  fs::path outPath;
};

enum class Interrupt { kNone, kSigint, kSigterm };

struct Case {
  const char* what;
  std::vector<std::string> args;  // "FULL/" at the start of one: on the full file system
  int status;
  const char* said;  // in the recorder's one line, or its summary
  std::function<void(const Outcome&)> check;
  Interrupt interrupt = Interrupt::kNone;
  const char* interruptedOutput = nullptr;  // the file whose temporary shows it is under way
};

bool onFullFileSystem(const Case& c) {
  for (const std::string& a : c.args) {
    if (a.rfind("FULL/", 0) == 0) return true;
  }
  return false;
}

// One line says what failed, where and at which frame; /dev/full is
// still what it was.
void expectOneFailureLine(const Outcome& o, const std::string& file, const char* reason) {
  const auto said = recorderLines(o.err);
  ASSERT_EQ(said.size(), 1u) << o.err;
  EXPECT_EQ(said[0].rfind("marshook-record: " + file + ": cannot write ", 0), 0u) << said[0];
  EXPECT_NE(said[0].find(reason), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("(stopped at frame "), std::string::npos) << said[0];
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

TEST(Recorder, StandardOutputDevicesFullDisksAndCtrlC) {
  const std::vector<std::string> shortRun(std::begin(kShort), std::end(kShort));
  auto with = [&shortRun](std::vector<std::string> args) {
    args.insert(args.begin(), shortRun.begin(), shortRun.end());
    return args;
  };
  const std::vector<std::string> longRun = {"--key-after", "100000000"};
  auto during = [&longRun](std::vector<std::string> args) {
    args.insert(args.begin(), longRun.begin(), longRun.end());
    return args;
  };

  const Case cases[] = {
      // "-" for each output.
      {"PNG frames to standard output", with({"--png", "-"}), 2, "--png needs a folder", nullptr},
      {"a video to standard output without its container", with({"--video", "-"}), 2, "--video-format", nullptr},
      {"an MP4 to standard output", with({"--video", "-", "--video-format", "mp4"}), 2, "cannot be streamed",
       nullptr},
      {"two outputs on standard output", with({"--gif", "-", "--rgb", "-"}), 2, "cannot both", nullptr},
      {"a GIF to standard output", with({"--gif", "-"}), 0, "GIF to standard output",
       [](const Outcome& o) {
         EXPECT_EQ(gifFrames(o.outPath), kShortRun);
         EXPECT_NE(o.err.find("ROZI mode"), std::string::npos) << "the console moves to standard error";
       }},
      {"a Matroska video to standard output", with({"--video", "-", "--video-format", "mkv", "--scale", "1"}), 0,
       "mkv video to standard output",
       [](const Outcome& o) {
         const DecodedVideo video = decodeVideo(o.outPath.string());
         EXPECT_EQ(video.error, "");
         EXPECT_EQ(video.frames.size(), size_t{kShortRun});
       }},
      {"raw frames to standard output", with({"--rgb", "-"}), 0, "raw RGB24 to standard output",
       [](const Outcome& o) { EXPECT_EQ(o.out.size(), size_t{kShortRun} * 320 * 200 * 3); }},

      // A device that fills at once: reported, and still a device.
      {"a GIF on /dev/full", with({"--gif", "/dev/full"}), 1, "No space left on device",
       [](const Outcome& o) { expectOneFailureLine(o, "/dev/full", "No space left on device"); }},
      {"raw frames on /dev/full", with({"--rgb", "/dev/full"}), 1, "No space left on device",
       [](const Outcome& o) { expectOneFailureLine(o, "/dev/full", "No space left on device"); }},
      {"a video on /dev/full", with({"--video", "/dev/full", "--video-format", "mkv", "--scale", "1"}), 1,
       "No space left on device",
       [](const Outcome& o) { expectOneFailureLine(o, "/dev/full", "No space left on device"); }},

      // A small file system that fills: no output left that looks whole, an
      // older file of the name kept, each PNG frame written whole or not at all.
      {"a GIF on a full disk, over an older one", with({"--gif", "FULL/run.gif"}), 1, "No space left on device",
       [](const Outcome& o) {
         expectOneFailureLine(o, (o.full / "run.gif").string(), "No space left on device");
         EXPECT_EQ(contents(o.full / "run.gif"), "an older recording");
         EXPECT_EQ(namesIn(o.full), std::vector<std::string>{"run.gif"});
       }},
      {"a video on a full disk", with({"--video", "FULL/run.mp4", "--scale", "1"}), 1, "No space left on device",
       [](const Outcome& o) {
         expectOneFailureLine(o, (o.full / "run.mp4").string(), "No space left on device");
         EXPECT_TRUE(fs::is_empty(o.full));
       }},
      {"raw frames on a full disk", with({"--rgb", "FULL/run.rgb"}), 1, "No space left on device",
       [](const Outcome& o) {
         expectOneFailureLine(o, (o.full / "run.rgb").string(), "No space left on device");
         EXPECT_TRUE(fs::is_empty(o.full));
       }},
      {"PNG frames on a full disk", with({"--png", "FULL/frames"}), 1, "No space left on device",
       [](const Outcome& o) {
         const auto said = recorderLines(o.err);
         ASSERT_EQ(said.size(), 1u) << o.err;
         const fs::path frames = o.full / "frames";
         const auto names = namesIn(frames);
         ASSERT_FALSE(names.empty());
         for (size_t i = 0; i < names.size(); ++i) {
           char expected[32];
           std::snprintf(expected, sizeof expected, "frame_%04zu.png", i);
           EXPECT_EQ(names[i], expected);  // no temporary among them
           EXPECT_TRUE(pngColours(frames / names[i]).has_value()) << names[i];
         }
         // It names the frame it could not write, the one after the last.
         char failed[32];
         std::snprintf(failed, sizeof failed, "frame_%04zu.png", names.size());
         EXPECT_EQ(said[0].rfind("marshook-record: " + (frames / failed).string() + ": cannot write PNG file: ", 0), 0u)
             << said[0];
         EXPECT_NE(said[0].find("No space left on device"), std::string::npos) << said[0];
         EXPECT_NE(said[0].find("(stopped at frame " + std::to_string(names.size()) + ")"), std::string::npos)
             << said[0];
       }},

      // Ctrl+C in the middle: every output finished with the frames so far.
      {"Ctrl+C during a GIF", during({"--gif", "run.gif"}), 130, "interrupted by Ctrl+C",
       [](const Outcome& o) {
         const int frames = summaryFrames(o.err);
         EXPECT_GT(frames, 0);
         EXPECT_EQ(gifFrames(o.folder / "run.gif"), frames);
       },
       Interrupt::kSigint, "run.gif"},
      {"Ctrl+C during an MP4 and raw frames", during({"--video", "run.mp4", "--scale", "1", "--rgb", "run.rgb"}),
       130, "interrupted by Ctrl+C",
       [](const Outcome& o) {
         const int frames = summaryFrames(o.err);
         EXPECT_GT(frames, 0);
         const DecodedVideo video = decodeVideo((o.folder / "run.mp4").string());
         EXPECT_EQ(video.error, "");
         EXPECT_EQ(video.frames.size(), static_cast<size_t>(frames));
         if (haveFfprobe()) {
           EXPECT_EQ(probe(o.folder / "run.mp4")["nb_read_frames"], std::to_string(frames));
         }
         EXPECT_EQ(fs::file_size(o.folder / "run.rgb"), static_cast<uintmax_t>(frames) * 320 * 200 * 3);
       },
       Interrupt::kSigint, "run.mp4"},
      {"SIGTERM during a Matroska video", during({"--video", "run.mkv", "--scale", "1"}), 143,
       "interrupted by SIGTERM",
       [](const Outcome& o) {
         const int frames = summaryFrames(o.err);
         EXPECT_GT(frames, 0);
         const DecodedVideo video = decodeVideo((o.folder / "run.mkv").string());
         EXPECT_EQ(video.error, "");
         EXPECT_EQ(video.frames.size(), static_cast<size_t>(frames));
       },
       Interrupt::kSigterm, "run.mkv"},
  };

  const fs::path root = freshFolder();
  std::optional<FullFileSystem> full;
  bool toldWhyNoFullDisk = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o;
    o.folder = root / "run";
    fs::remove_all(o.folder);
    fs::create_directories(o.folder);
    o.data = dataCopy(root);
    std::vector<std::string> args = c.args;
    if (onFullFileSystem(c)) {
      if (!full) full.emplace(root / "full");
      if (!full->mounted()) {
        if (!toldWhyNoFullDisk) {
          std::printf("[  SKIPPED ] the cases on a full file system: cannot mount a small tmpfs (%s; needs root)\n",
                      full->why().c_str());
        }
        toldWhyNoFullDisk = true;
        continue;
      }
      full->empty();
      o.full = full->path();
      for (std::string& a : args) {
        if (a.rfind("FULL/", 0) == 0) a = (o.full / a.substr(5)).string();
      }
      if (std::string(c.what).find("older") != std::string::npos) {
        std::ofstream(o.full / "run.gif") << "an older recording";
      }
    }
    args.insert(args.begin(), {"--data", o.data.string()});
    const auto dataBefore = namesIn(o.data);

    const Started s = start(o.folder, args);
    ASSERT_GT(s.pid, 0);
    if (c.interrupt != Interrupt::kNone) {
      ASSERT_TRUE(waitForTemporary(o.folder / c.interruptedOutput, 64 * 1024)) << contents(s.err);
      kill(s.pid, c.interrupt == Interrupt::kSigint ? SIGINT : SIGTERM);
    }
    o.status = wait(s);
    o.out = contents(s.out);
    o.err = contents(s.err);
    o.outPath = s.out;
    fs::remove(s.err);
    EXPECT_EQ(o.status, c.status) << o.err;
    const auto said = recorderLines(o.err);
    ASSERT_FALSE(said.empty()) << o.err;
    EXPECT_NE(said.back().find(c.said), std::string::npos) << o.err;
    if (c.status == 2) {
      EXPECT_EQ(said.size(), 1u) << o.err;
      EXPECT_EQ(o.out, "");
    }
    // Never a file or folder named "-", nor any other, in the data folder.
    EXPECT_EQ(namesIn(o.data), dataBefore);
    if (c.check) c.check(o);
    // Nothing hidden left behind where the recorder ran.
    for (const std::string& name : namesIn(o.folder)) EXPECT_NE(name[0], '.') << name;
  }
}

// Waits until the process sleeps in the open of a FIFO that has no reader.
bool waitsForFifoReader(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  while (std::chrono::steady_clock::now() < deadline) {
    if (contents(wchan) == "wait_for_partner") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A FIFO nobody reads holds its writer in open(): Ctrl+C must still end the
// recorder, in one line and with status 130, and leave the FIFO a FIFO.
TEST(Recorder, CtrlCWhileAFifoWaitsForItsReader) {
  const fs::path root = freshFolder();
  const fs::path data = dataCopy(root);
  for (const char* option : {"--gif", "--video"}) {
    SCOPED_TRACE(option);
    const fs::path fifo = root / "run.mkv";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
    const Started s = start(root, {"--data", data.string(), kShort[0], kShort[1], option, fifo.string()});
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(waitsForFifoReader(s.pid)) << contents(s.err);
    kill(s.pid, SIGINT);
    EXPECT_EQ(wait(s), 130) << contents(s.err);
    const auto said = recorderLines(contents(s.err));
    ASSERT_EQ(said.size(), 1u) << contents(s.err);
    EXPECT_EQ(said[0], "marshook-record: interrupted by Ctrl+C before the first frame: nothing written");
    EXPECT_TRUE(fs::is_fifo(fifo));
  }
}

// The videos as ffprobe reports them: 70 frames a second, every frame, and
// the aspect that makes the picture 4:3.
TEST(Recorder, VideosAt70FramesASecondIn4To3) {
  if (!haveFfprobe()) GTEST_SKIP() << "ffprobe (Debian's ffmpeg) is not installed";
  struct Case {
    const char* file;
    std::vector<std::string> more;
    const char* format;  // as ffprobe names it
    const char* codec;
    const char* size;
    const char* sampleAspect;
    const char* displayAspect;
  };
  const Case cases[] = {
      {"run.mp4", {"--scale", "1"}, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "320x200", "5:6", "4:3"},
      // WebM can only give a display width in whole pixels: 266.7 becomes 267.
      {"run.webm", {"--scale", "1"}, "matroska,webm", "vp9", "320x200", "267:320", "267:200"},
      {"run.mkv", {"--scale", "1"}, "matroska,webm", "ffv1", "320x200", "5:6", "4:3"},
      {"square.mp4", {"--scale", "1", "--aspect-correct"}, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "320x240", "1:1",
       "4:3"},
      {"square.mkv", {"--scale", "1", "--aspect-correct"}, "matroska,webm", "ffv1", "320x240", "1:1", "4:3"},
  };
  const fs::path root = freshFolder();
  const fs::path data = dataCopy(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.more[1]);
    std::vector<std::string> args = {"--data", data.string(), kShort[0], kShort[1], "--video", c.file};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const Started s = start(root, args);
    ASSERT_EQ(wait(s), 0) << contents(s.err);
    auto fields = probe(root / c.file);
    EXPECT_EQ(fields["format_name"], c.format);
    EXPECT_EQ(fields["codec_name"], c.codec);
    EXPECT_EQ(fields["width"] + "x" + fields["height"], c.size);
    EXPECT_EQ(fields["r_frame_rate"], "70/1");
    EXPECT_EQ(fields["avg_frame_rate"], "70/1");
    EXPECT_EQ(fields["nb_read_frames"], std::to_string(kShortRun));
    EXPECT_EQ(fields["sample_aspect_ratio"], c.sampleAspect);
    EXPECT_EQ(fields["display_aspect_ratio"], c.displayAspect);
  }
}

// The lossless video holds exactly the frames --png writes, each screen
// pixel a square block of the scale.
TEST(Recorder, LosslessVideoDecodesToThePngFrames) {
  const fs::path root = freshFolder();
  const int scale = 2;
  const Started s = start(root, {"--data", dataCopy(root).string(), kShort[0], kShort[1], "--png", "frames",
                                 "--video", "run.mkv", "--scale", std::to_string(scale)});
  ASSERT_EQ(wait(s), 0) << contents(s.err);
  const DecodedVideo video = decodeVideo((root / "run.mkv").string());
  ASSERT_EQ(video.error, "");
  ASSERT_EQ(video.width, 320 * scale);
  ASSERT_EQ(video.height, 200 * scale);
  ASSERT_EQ(video.frames.size(), size_t{kShortRun});
  for (int k = 0; k < kShortRun; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04d.png", k);
    const auto png = pngColours(root / "frames" / name);
    ASSERT_TRUE(png.has_value()) << name;
    std::vector<uint32_t> expected(static_cast<size_t>(video.width) * video.height);
    for (int y = 0; y < video.height; ++y) {
      for (int x = 0; x < video.width; ++x) {
        expected[static_cast<size_t>(y * video.width + x)] = (*png)[static_cast<size_t>((y / scale) * 320 + x / scale)];
      }
    }
    const std::vector<uint32_t>& frame = video.frames[static_cast<size_t>(k)];
    if (frame != expected) {
      const auto [got, want] = std::mismatch(frame.begin(), frame.end(), expected.begin());
      const auto at = got - frame.begin();
      FAIL() << name << " differs at " << at % video.width << "," << at / video.width << ": " << std::hex << *got
             << " for " << *want;
    }
  }
}

}  // namespace
}  // namespace marshook::testing
