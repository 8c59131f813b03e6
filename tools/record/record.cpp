// The recorder: the demonstration played on the headless back end, every
// frame written out as it is shown. It runs the player's own program, so it
// records exactly what the player shows, and needs no display.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/demo.h"
#include "app/entry.h"
#include "media/gif_writer.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "media/png_writer.h"
#include "media/rgb_writer.h"

namespace {

using namespace marshook;

constexpr const char* kUsage =
    "usage: marshook-record [--data DIR] [--key-after N] [--png DIR] [--gif FILE] [--rgb FILE|-]\n"
    "\n"
    "Plays the demonstration without a display and records every frame it shows.\n"
    "\n"
    "  --data DIR     where the model and palette files are (default: the current folder)\n"
    "  --key-after N  a key becomes waiting after the third phase has drawn N frames\n"
    "                 (default 250; 0: waiting when the third phase begins)\n"
    "  --png DIR      one 8-bit indexed PNG per frame, DIR/frame_0000.png, ... (DIR is made\n"
    "                 if missing); each 320x200 with the colours of its moment and a pHYs\n"
    "                 chunk of 6:5, so that viewers that honour it show it at 4:3\n"
    "  --gif FILE     one animated GIF of every frame, 2/100 s each, looping\n"
    "  --rgb FILE     raw 320x200 RGB24 frames, one after the other; - for standard output:\n"
    "                   marshook-record --data data --rgb - | ffmpeg -f rawvideo -pixel_format rgb24 \\\n"
    "                     -video_size 320x200 -framerate 70 -i - demo.mp4\n"
    "                 (add -pix_fmt yuv420p before demo.mp4 for players and browsers that\n"
    "                 cannot show the full-colour H.264 that ffmpeg makes from RGB)\n"
    "  --help         this text\n"
    "\n"
    "Several outputs may be given at once. Output paths are taken from the folder the\n"
    "recorder was started in. The demonstration's console messages go to standard output,\n"
    "or to standard error when --rgb - holds standard output.\n";

struct Options {
  std::string dataDir;
  int64_t keyAfter = 250;
  std::string pngDir;
  std::string gifPath;
  std::string rgbPath;
};

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr, "marshook-record: %s (see --help)\n", message.c_str());
  std::exit(2);
}

bool parseFrames(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Room must stay for the frames of the first two phases.
  return error == std::errc() && stop == end && value >= 0 &&
         value <= INT64_MAX - kLetterPhaseFrames - kGouraudPhaseFrames;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    std::string value;
    const size_t equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (name == "--data" || name == "--key-after" || name == "--png" || name == "--gif" ||
               name == "--rgb") {
      if (i + 1 >= argc) usageError(name + " needs a value");
      value = argv[++i];
    }
    if (name == "--data") {
      options.dataDir = value;
    } else if (name == "--key-after") {
      if (!parseFrames(value, options.keyAfter)) {
        usageError("--key-after expects a number of frames, 0 or more, not '" + value + "'");
      }
    } else if (name == "--png") {
      options.pngDir = value;
    } else if (name == "--gif") {
      options.gifPath = value;
    } else if (name == "--rgb") {
      options.rgbPath = value;
    } else {
      usageError("unknown argument '" + std::string(argv[i]) + "'");
    }
    if (value.empty()) usageError(name + " needs a value");
  }
  return options;
}

// Output paths are the user's, given from where the recorder was started;
// made absolute before the move into the data folder.
std::string fromStartFolder(const std::string& path) {
  if (path.empty() || path == "-") return path;
  return std::filesystem::absolute(path).lexically_normal().string();
}

struct Recording {
  Options options;
  std::unique_ptr<char[]> pngPath;  // the current frame's file, reused
  size_t pngPathSize = 0;
  std::unique_ptr<media::GifWriter> gif;
  std::unique_ptr<media::RgbWriter> rgb;
  bool progress = false;
  int64_t expectedFrames = 0;
};

int phaseOf(int64_t frameIndex) {
  if (frameIndex < kLetterPhaseFrames) return 1;
  if (frameIndex < kLetterPhaseFrames + kGouraudPhaseFrames) return 2;
  return 3;
}

void recordFrame(Recording& r, const uint8_t* frame, const platform::Dac& dac, int64_t index) {
  if (index == 0) platform::beginErrorLine();  // the console messages are out by now
  bool ok = true;
  if (r.pngPath) {
    std::snprintf(r.pngPath.get(), r.pngPathSize, "%s/frame_%04lld.png",
                  r.options.pngDir.c_str(), static_cast<long long>(index));
    ok = media::writeIndexedPng(r.pngPath.get(), frame, dac) && ok;
  }
  if (ok && r.gif) ok = r.gif->addFrame(frame, dac);
  if (ok && r.rgb) ok = r.rgb->addFrame(frame, dac);
  if (!ok) {
    std::fprintf(stderr, "marshook-record: stopped at frame %lld\n", static_cast<long long>(index));
    platform::quit(1);
  }
  if (r.progress && (index % 8 == 0 || index + 1 == r.expectedFrames)) {
    std::fprintf(stderr, "\rrecording frame %lld of %lld, phase %d ", static_cast<long long>(index + 1),
                 static_cast<long long>(r.expectedFrames), phaseOf(index));
  }
}

std::string summary(const Recording& r, int64_t frames) {
  const int64_t phase1 = frames < kLetterPhaseFrames ? frames : kLetterPhaseFrames;
  int64_t phase2 = frames - phase1;
  if (phase2 > kGouraudPhaseFrames) phase2 = kGouraudPhaseFrames;
  const int64_t phase3 = frames - phase1 - phase2;
  char counts[160];
  std::snprintf(counts, sizeof counts, "%lld frames (phase 1: %lld, phase 2: %lld, phase 3: %lld)",
                static_cast<long long>(frames), static_cast<long long>(phase1),
                static_cast<long long>(phase2), static_cast<long long>(phase3));
  std::string line = std::string("marshook-record: ") + counts;
  std::string outputs;
  auto add = [&outputs](const std::string& what) {
    outputs += outputs.empty() ? "" : ", ";
    outputs += what;
  };
  if (r.pngPath) add("PNG files in " + r.options.pngDir);
  if (r.gif) add("GIF " + r.options.gifPath);
  if (r.rgb) add(r.options.rgbPath == "-" ? "raw RGB24 to standard output" : "raw RGB24 " + r.options.rgbPath);
  line += outputs.empty() ? "; nothing written (no output given)" : " -> " + outputs;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  Recording r;
  r.options = parseOptions(argc, argv);
  Options& options = r.options;
  options.pngDir = fromStartFolder(options.pngDir);
  options.gifPath = fromStartFolder(options.gifPath);
  options.rgbPath = fromStartFolder(options.rgbPath);

  // The core opens its files by name from the current folder.
  if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
    std::fprintf(stderr, "marshook-record: %s: cannot enter the data folder: %s\n",
                 options.dataDir.c_str(), std::strerror(errno));
    return 1;
  }

  // A closed pipe is reported like any other write error.
  std::signal(SIGPIPE, SIG_IGN);

  if (!options.pngDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.pngDir, error);
    if (error || !std::filesystem::is_directory(options.pngDir)) {
      std::fprintf(stderr, "%s: cannot make the PNG folder: %s\n", options.pngDir.c_str(),
                   error ? error.message().c_str() : "not a folder");
      return 1;
    }
    r.pngPathSize = options.pngDir.size() + 64;
    r.pngPath = std::make_unique<char[]>(r.pngPathSize);
  }
  if (!options.gifPath.empty()) {
    r.gif = std::make_unique<media::GifWriter>();
    if (!r.gif->open(options.gifPath.c_str())) return 1;
  }
  if (!options.rgbPath.empty()) {
    r.rgb = std::make_unique<media::RgbWriter>();
    if (!r.rgb->open(options.rgbPath.c_str())) return 1;
  }
  // The stream must carry frames only.
  const bool videoOnStdout = options.rgbPath == "-";
  if (videoOnStdout) platform::setConsole(stderr);

  r.expectedFrames = kLetterPhaseFrames + kGouraudPhaseFrames + options.keyAfter;
  r.progress = isatty(STDERR_FILENO) != 0;

  // It holds a whole frame; kept off the stack.
  static platform::HeadlessBackend backend;
  backend.keyAfterFrames(kLetterPhaseFrames + kGouraudPhaseFrames + options.keyAfter);
  backend.onPresent([&r](const uint8_t* frame, const platform::Dac& dac, int64_t index) {
    recordFrame(r, frame, dac, index);
  });
  platform::setBackend(&backend);

  runProgram();

  bool ok = true;
  if (r.gif) ok = r.gif->close() && ok;
  if (r.rgb) ok = r.rgb->close() && ok;
  if (r.progress) std::fputs("\r\033[K", stderr);  // the summary takes the progress line's place
  if (!ok) return 1;  // the writer has said what failed
  std::fprintf(stderr, "%s\n", summary(r, backend.framesPresented()).c_str());
  return 0;
}
