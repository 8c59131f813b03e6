// The recorder: the demonstration played on the headless back end, every
// frame written out as it is shown. It runs the player's own program, so it
// records exactly what the player shows, and needs no display.

#include <unistd.h>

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
#include "cli/data_folder.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "media/gif_writer.h"
#include "media/png_writer.h"
#include "media/rgb_writer.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "still.h"

namespace {

using namespace marshook;

const std::string kUsage = std::string(
    "usage: marshook-record [--data DIR] [--model FILE] [--key-after N] [--png DIR] [--gif FILE]\n"
    "                       [--rgb FILE|-] [--verbose] [--help] [--version]\n"
    "       marshook-record --still POLAR,AZIMUTH[,DISTANCE] [--shading flat|gouraud|normal]\n"
    "                       [--model FILE] [--depth] [--data DIR] --output OUT.png\n"
    "\n"
    "Plays the demonstration without a display and records every frame it shows.\n"
    "With --still, draws one frame exactly as the viewer (marshook --view) draws it.\n"
    "\n"
    "  --data DIR     where the model and palette files are; by default the current folder\n"
    "                 when it holds any of them, else the installed ../share/marshook\n"
    "                 beside the program, else the source tree's data/ of a build tree\n"
    "  --model FILE   the model phases 2 and 3 spin, instead of tour.3d1\n"
    "  --key-after N  a key becomes waiting after the third phase has drawn N frames\n"
    "                 (default 250; 0: waiting when the third phase begins)\n"
    "  --png DIR      one 8-bit indexed PNG per frame, DIR/frame_0000.png, ... (DIR is made\n"
    "                 if missing); each 320x200 with the colours of its moment and a pHYs\n"
    "                 chunk of 6:5, so that viewers that honour it show it at 4:3\n"
    "  --gif FILE     one animated GIF of every frame, 2/100 s each, looping\n"
    "  --rgb FILE     raw 320x200 RGB24 frames, one after the other; - for standard output:\n"
    "                   marshook-record --rgb - | ffmpeg -f rawvideo -pixel_format rgb24 \\\n"
    "                     -video_size 320x200 -framerate 70 -i - demo.mp4\n"
    "                 (add -pix_fmt yuv420p before demo.mp4 for players and browsers that\n"
    "                 cannot show the full-colour H.264 that ffmpeg makes from RGB)\n"
    "  --still P,A[,D] one frame of the model at polar angle P and azimuth A (256 steps a\n"
    "                 turn, any integer) and distance D (default 400; kept between the\n"
    "                 model's largest vertex radius + 20 and 1140, as in the viewer);\n"
    "                 a negative polar angle needs the = form: --still=-3,5\n"
    "  --shading S    the still's shading: flat (grey palette, light point (0, 300, 0)),\n"
    "                 gouraud (blue, light direction (0, 200, 0); the default) or normal\n"
    "                 (per-pixel normals); the model at the origin, as the demo has it\n"
    "  --depth        the still shows the depth buffer in greys (near is bright)\n"
    "  --output FILE  where the still goes: one 8-bit indexed PNG, 320x200, with the\n"
    "                 6:5 pHYs chunk of the frames of --png\n"
    "  --verbose      say which folder the data comes from\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Several outputs may be given at once. Paths given here are taken from the folder the\n"
    "recorder was started in. The demonstration's console messages go to standard output,\n"
    "or to standard error when --rgb - holds standard output.\n"
    "\n") + cli::kExitStatusHelp;

struct Options {
  std::string dataDir;
  bool verbose = false;
  RunOptions run;
  int64_t keyAfter = 250;
  std::string pngDir;
  std::string gifPath;
  std::string rgbPath;
  bool still = false;
  bool stillOnly = false;  // an option that means nothing without --still
  bool recordingOnly = false;  // one that means nothing with it
  view::StillView stillView;
  std::string output;
};

enum OptionId { kData, kModel, kKeyAfter, kPng, kGif, kRgb, kVerbose, kStill, kShading, kDepth, kOutput };

Options parseOptions(int argc, char** argv) {
  const cli::CommandLine line("marshook-record", kUsage);
  Options options;
  const auto operands = line.parse(
      argc, argv,
      {{"data", "DIR", kData},
       {"model", "FILE", kModel},
       {"key-after", "N", kKeyAfter},
       {"png", "DIR", kPng},
       {"gif", "FILE", kGif},
       {"rgb", "FILE", kRgb},
       {"verbose", nullptr, kVerbose},
       {"still", "POLAR,AZIMUTH[,DISTANCE]", kStill},
       {"shading", "flat|gouraud|normal", kShading},
       {"depth", nullptr, kDepth},
       {"output", "FILE", kOutput}},
      [&](int id, const char* value) {
        switch (id) {
          case kData: options.dataDir = value; break;
          case kModel: options.run.spinnerModel = value; break;
          // Room must stay for the frames of the first two phases.
          case kKeyAfter:
            options.recordingOnly = true;
            options.keyAfter =
                line.integer("key-after", value, 0, INT64_MAX - kLetterPhaseFrames - kGouraudPhaseFrames);
            break;
          case kPng: options.pngDir = value; options.recordingOnly = true; break;
          case kGif: options.gifPath = value; options.recordingOnly = true; break;
          case kRgb: options.rgbPath = value; options.recordingOnly = true; break;
          case kVerbose: options.verbose = true; break;
          case kStill:
            if (!record::parseStillView(value, options.stillView)) {
              line.fail(std::string("--still expects POLAR,AZIMUTH or POLAR,AZIMUTH,DISTANCE, not '") + value + "'");
            }
            options.still = true;
            break;
          case kShading:
            if (!record::parseShading(value, options.stillView.shading)) {
              line.fail(std::string("--shading expects flat, gouraud or normal, not '") + value + "'");
            }
            options.stillOnly = true;
            break;
          case kDepth: options.stillView.depth = true; options.stillOnly = true; break;
          case kOutput: options.output = value; options.stillOnly = true; break;
          default: break;
        }
      });
  if (!operands.empty()) line.fail("unexpected argument '" + operands.front() + "'");
  if (options.still && options.recordingOnly) line.fail("--still draws one frame: --png, --gif, --rgb and --key-after are for a run");
  if (!options.still && options.stillOnly) line.fail("--shading, --depth and --output go with --still");
  if (options.still && options.output.empty()) line.fail("--still needs --output FILE");
  return options;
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
    platform::quit(cli::kExitRunFailed);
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
  if (const int failed = platform::loadFailures(); failed > 0) {
    line += "; " + std::to_string(failed) + (failed == 1 ? " file" : " files") + " failed to load";
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  Recording r;
  r.options = parseOptions(argc, argv);
  Options& options = r.options;
  options.pngDir = cli::fromStartFolder(options.pngDir);
  options.gifPath = cli::fromStartFolder(options.gifPath);
  options.rgbPath = cli::fromStartFolder(options.rgbPath);
  options.run.spinnerModel = cli::fromStartFolder(options.run.spinnerModel);
  const std::string outputShown = options.output;
  options.output = cli::fromStartFolder(options.output);

  cli::DataSearch search;
  search.dataOption = options.dataDir;
  if (!cli::enterDataFolder("marshook-record", cli::findDataFolder(search), options.verbose)) {
    return cli::kExitRunFailed;
  }

  if (options.still) {
    if (!options.run.spinnerModel.empty()) options.stillView.modelPath = options.run.spinnerModel;
    return record::recordStill(options.stillView, options.output, outputShown);
  }

  // A closed pipe is reported like any other write error.
  std::signal(SIGPIPE, SIG_IGN);

  if (!options.pngDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.pngDir, error);
    if (error || !std::filesystem::is_directory(options.pngDir)) {
      std::fprintf(stderr, "%s: cannot make the PNG folder: %s\n", options.pngDir.c_str(),
                   error ? error.message().c_str() : "not a folder");
      return cli::kExitRunFailed;
    }
    r.pngPathSize = options.pngDir.size() + 64;
    r.pngPath = std::make_unique<char[]>(r.pngPathSize);
  }
  if (!options.gifPath.empty()) {
    r.gif = std::make_unique<media::GifWriter>();
    if (!r.gif->open(options.gifPath.c_str())) return cli::kExitRunFailed;
  }
  if (!options.rgbPath.empty()) {
    r.rgb = std::make_unique<media::RgbWriter>();
    if (!r.rgb->open(options.rgbPath.c_str())) return cli::kExitRunFailed;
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

  runProgram(options.run);

  bool ok = true;
  if (r.gif) ok = r.gif->close() && ok;
  if (r.rgb) ok = r.rgb->close() && ok;
  if (r.progress) std::fputs("\r\033[K", stderr);  // the summary takes the progress line's place
  platform::endConsoleLine();
  if (!ok) return cli::kExitRunFailed;  // the writer has said what failed
  std::fprintf(stderr, "%s\n", summary(r, backend.framesPresented()).c_str());
  return cli::exitStatusOfRun(cli::kExitOk);
}
