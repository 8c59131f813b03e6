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
#include <string>
#include <system_error>

#include "app/demo.h"
#include "app/entry.h"
#include "media/video_writer.h"
#include "outputs.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

using namespace marshook;

constexpr const char* kUsage =
    "usage: marshook-record [--data DIR] [--key-after N] [--png DIR] [--gif FILE|-] [--rgb FILE|-]\n"
    "                       [--video FILE] [--video-format FORMAT] [--scale N] [--aspect-correct]\n"
    "\n"
    "Plays the demonstration without a display and records every frame it shows.\n"
    "\n"
    "  --data DIR     where the model and palette files are (default: the current folder)\n"
    "  --key-after N  a key becomes waiting after the third phase has drawn N frames\n"
    "                 (default 250; 0: waiting when the third phase begins)\n"
    "  --png DIR      one 8-bit indexed PNG per frame, DIR/frame_0000.png, ... (DIR is made\n"
    "                 if missing); each 320x200 with the colours of its moment and a pHYs\n"
    "                 chunk of 6:5, so that viewers that honour it show it at 4:3\n"
    "  --gif FILE     one animated GIF of every frame, 2/100 s each, looping; - for\n"
    "                 standard output\n"
    "  --rgb FILE     raw 320x200 RGB24 frames, one after the other; - for standard output:\n"
    "                   marshook-record --data data --rgb - | ffmpeg -f rawvideo -pixel_format rgb24 \\\n"
    "                     -video_size 320x200 -framerate 70 -i - -pix_fmt yuv420p demo.mp4\n"
    "  --video FILE   a video at exactly 70 frames a second, the container from the name:\n"
    "                 .mp4 H.264 and .webm VP9 (4:2:0, for players and browsers), .mkv\n"
    "                 lossless FFV1 (decodes to the shown colours exactly); - for standard\n"
    "                 output, with --video-format webm or mkv\n"
    "  --video-format FORMAT  mp4, webm or mkv, whatever FILE's name says\n"
    "  --scale N      each screen pixel becomes N x N video pixels (1 to 16, default 4);\n"
    "                 the video says that they are 5:6, taller than wide, so that players\n"
    "                 show it at 4:3\n"
    "  --aspect-correct  the 4:3 shape made in the pixels instead: N*320 x N*240 square\n"
    "                 pixels, scaled as the player's window scales\n"
    "  --help         this text\n"
    "\n"
    "Several outputs may be given at once; one of them may go to standard output.\n"
    "Output paths are taken from the folder the recorder was started in. Each file takes\n"
    "its name only once it is whole: a failed run leaves no file cut short (the PNG\n"
    "frames already written stay, each whole). Devices and pipes are written as they go.\n"
    "Ctrl+C ends the recording at the frame it is on and finishes every output with the\n"
    "frames so far. The demonstration's console messages go to standard output, or to\n"
    "standard error when an output holds standard output.\n"
    "\n"
    "Exit status: 0 recorded; 1 an output could not be written; 2 bad command line;\n"
    "130 ended by Ctrl+C (the outputs hold the frames so far).\n";

struct Options {
  std::string dataDir;
  int64_t keyAfter = 250;
  record::OutputRequest outputs;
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
    if (name == "--aspect-correct") {
      options.outputs.aspectCorrect = true;
      continue;
    }
    std::string value;
    const size_t equals = name.find('=');
    if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (name == "--data" || name == "--key-after" || name == "--png" || name == "--gif" ||
               name == "--rgb" || name == "--video" || name == "--video-format" || name == "--scale") {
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
      options.outputs.pngDir = value;
    } else if (name == "--gif") {
      options.outputs.gifPath = value;
    } else if (name == "--rgb") {
      options.outputs.rgbPath = value;
    } else if (name == "--video") {
      options.outputs.videoPath = value;
    } else if (name == "--video-format") {
      options.outputs.videoFormat = media::containerForFormat(value);
      if (!options.outputs.videoFormat) usageError("--video-format expects mp4, webm or mkv, not '" + value + "'");
    } else if (name == "--scale") {
      int scale = 0;
      const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), scale);
      if (error != std::errc() || stop != value.data() + value.size() || scale < 1 ||
          scale > media::VideoSettings::kMaxScale) {
        usageError("--scale expects a whole number from 1 to " + std::to_string(media::VideoSettings::kMaxScale) +
                   ", not '" + value + "'");
      }
      options.outputs.scale = scale;
    } else {
      usageError("unknown argument '" + std::string(argv[i]) + "'");
    }
    if (value.empty()) usageError(name + " needs a value");
  }
  if (const auto problem = record::checkRequest(options.outputs)) usageError(*problem);
  return options;
}

// Output paths are the user's, given from where the recorder was started;
// made absolute before the move into the data folder.
std::string fromStartFolder(const std::string& path) {
  if (path.empty() || path == "-") return path;
  return std::filesystem::absolute(path).lexically_normal().string();
}

// Set by SIGINT and SIGTERM; the recording stops after the frame it is on.
volatile std::sig_atomic_t interruptedBy = 0;

void onInterrupt(int signal) { interruptedBy = signal; }

void catchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // Writes carry on where they were; a second Ctrl+C ends the recorder at
  // once (a pipe that no longer reads could hold it forever).
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

struct Recording {
  record::Outputs outputs;
  bool progress = false;
  int64_t expectedFrames = 0;
  int64_t framesWritten = 0;
};

int phaseOf(int64_t frameIndex) {
  if (frameIndex < kLetterPhaseFrames) return 1;
  if (frameIndex < kLetterPhaseFrames + kGouraudPhaseFrames) return 2;
  return 3;
}

void clearProgress(const Recording& r) {
  if (r.progress) std::fputs("\r\033[K", stderr);  // the last line takes the progress line's place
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
  const std::string outputs = r.outputs.describe();
  line += outputs.empty() ? "; nothing written (no output given)" : " -> " + outputs;
  return line;
}

// Every output finished with the frames so far, then the summary; ends the
// program with status 130 when interrupted.
int finish(Recording& r) {
  std::string error;
  const bool ok = r.outputs.finish(error);
  clearProgress(r);
  if (!ok) {
    std::fprintf(stderr, "marshook-record: %s (stopped while finishing, after %lld frames)\n", error.c_str(),
                 static_cast<long long>(r.framesWritten));
    return 1;
  }
  if (interruptedBy != 0) {
    // The summary, saying what ended it.
    const std::string line = summary(r, r.framesWritten);
    const char* prefix = "marshook-record: ";
    std::fprintf(stderr, "%sinterrupted by %s: %s\n", prefix, interruptedBy == SIGTERM ? "SIGTERM" : "Ctrl+C",
                 line.c_str() + std::strlen(prefix));
    return 130;
  }
  std::fprintf(stderr, "%s\n", summary(r, r.framesWritten).c_str());
  return 0;
}

void recordFrame(Recording& r, const uint8_t* frame, const platform::Dac& dac, int64_t index) {
  if (index == 0) platform::beginErrorLine();  // the console messages are out by now
  std::string error;
  if (!r.outputs.addFrame(frame, dac, index, error)) {
    clearProgress(r);
    std::fprintf(stderr, "marshook-record: %s (stopped at frame %lld)\n", error.c_str(),
                 static_cast<long long>(index));
    platform::quit(1);
  }
  r.framesWritten = index + 1;
  if (interruptedBy != 0) platform::quit(finish(r));
  if (r.progress && (index % 8 == 0 || index + 1 == r.expectedFrames)) {
    std::fprintf(stderr, "\rrecording frame %lld of %lld, phase %d ", static_cast<long long>(index + 1),
                 static_cast<long long>(r.expectedFrames), phaseOf(index));
  }
}

}  // namespace

int main(int argc, char** argv) {
  static Recording r;
  Options options = parseOptions(argc, argv);
  record::OutputRequest& request = options.outputs;
  request.pngDir = fromStartFolder(request.pngDir);
  request.gifPath = fromStartFolder(request.gifPath);
  request.rgbPath = fromStartFolder(request.rgbPath);
  request.videoPath = fromStartFolder(request.videoPath);

  // The core opens its files by name from the current folder.
  if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
    std::fprintf(stderr, "marshook-record: %s: cannot enter the data folder: %s\n",
                 options.dataDir.c_str(), std::strerror(errno));
    return 1;
  }

  // A closed pipe is reported like any other write error.
  std::signal(SIGPIPE, SIG_IGN);
  catchInterrupts();

  std::string error;
  if (!r.outputs.open(request, error)) {
    std::fprintf(stderr, "marshook-record: %s\n", error.c_str());
    return interruptedBy != 0 ? 130 : 1;
  }
  // The stream must carry frames only.
  if (r.outputs.writesStandardOutput()) platform::setConsole(stderr);

  r.expectedFrames = kLetterPhaseFrames + kGouraudPhaseFrames + options.keyAfter;
  r.progress = isatty(STDERR_FILENO) != 0;

  // It holds a whole frame; kept off the stack.
  static platform::HeadlessBackend backend;
  backend.keyAfterFrames(kLetterPhaseFrames + kGouraudPhaseFrames + options.keyAfter);
  backend.onPresent([](const uint8_t* frame, const platform::Dac& dac, int64_t index) {
    recordFrame(r, frame, dac, index);
  });
  platform::setBackend(&backend);

  runProgram();
  return finish(r);
}
