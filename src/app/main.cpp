// The player: the demonstration in a window.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/entry.h"
#include "cli/data_folder.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "geometry/worker_pool.h"
#include "media/screenshot.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "view/view_program.h"

namespace {

using namespace marshook;

const std::string kHelp = std::string(
    "usage: marshook [--data DIR] [--fullscreen] [--size WxH] [--fps N] [--shots DIR]\n"
    "                [--model FILE] [--threads N] [--verbose] [--help] [--version]\n"
    "       marshook --view [MODEL] [--data DIR] [--fullscreen] [--size WxH] [--fps N]\n"
    "                [--shots DIR] [--threads N] [--verbose]\n"
    "\n"
    "Plays the demonstration in a window: the letters, then the model spinning,\n"
    "Gouraud-shaded, then shaded per pixel pair until a key is pressed.\n"
    "With --view, shows a model to turn by hand instead (default: tour.3d1 from the\n"
    "data folder), drawn by the demo's own passes with its palettes and lights.\n"
    "\n"
    "  --data DIR     where the models and palettes are; by default the current folder\n"
    "                 when it holds any of them, else the installed ../share/marshook\n"
    "                 beside the program, else the source tree's data/ of a build tree\n"
    "  --fullscreen   start in full screen\n"
    "  --size WxH     the window's size at the start (default 960x720)\n"
    "  --fps N        at most N frames a second (default 70, the screen mode's refresh);\n"
    "                 0: as fast as they are drawn, the rate shown in the title\n"
    "  --shots DIR    where F12 saves its pictures (default: the current folder)\n"
    "  --model FILE   the model phases 2 and 3 spin, instead of tour.3d1\n"
    "  --threads N    threads that draw the spinning model's frames, 1 to 64\n"
    "                 (default 1); the frames are the same at any count\n"
    "  --view [MODEL] the viewer, of MODEL (a .3d1 file; --view=MODEL too),\n"
    "                 of --model's, or of tour.3d1\n"
    "  --verbose      say which folder the data comes from\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Keys:\n"
    "  any other key   ends the third phase; one pressed earlier waits for it\n"
    "  Alt+Enter, F11  full screen on and off\n"
    "  F12             save the picture on screen, 320x200, as marshook_0001.png, ...\n"
    "  Pause           hold the picture and the demo; Pause again goes on\n"
    "Shift, Ctrl, Alt, the lock keys, F11, F12 and Pause are not keys for the demo.\n"
    "The close button ends the program at once.\n"
    "\n"
    "Keys of the viewer (--view):\n"
    "  Left, Right    turn the model about its vertical axis (2 steps of 256 a turn;\n"
    "                 held down, they repeat); Up, Down tilt it\n"
    "  mouse drag     turn it with the left button held (a touch drag on the page)\n"
    "  +, -, wheel    nearer, farther: from the model's largest vertex radius + 20\n"
    "                 (no vertex comes near the eye) to 1140 (inside the far limit)\n"
    "  Space          the demo's spin (+3 and +3 a frame) on and off\n"
    "  Home           back to the demo's view (polar 67, azimuth -61, distance 400)\n"
    "                 and lights\n"
    "  1, 2, 3        flat (grey palette, light point (0, 300, 0)), Gouraud (blue,\n"
    "                 light direction (0, 200, 0)), per-pixel normals (bluep.pal)\n"
    "  right drag     moves the flat light point across the view (x, z; it stays at\n"
    "                 y = 300, at least 16 and under 46341 from every face) or turns\n"
    "                 the Gouraud light direction (kept 200 long, within 16 to 3900);\n"
    "                 the per-pixel pass reads no light\n"
    "  Z              the depth buffer in greys instead of the colours (near is bright)\n"
    "  Tab            the overlay: angles, distance, shading, light, faces, faces\n"
    "                 rejected by the view volume, culled as back faces, triangles\n"
    "                 drawn, pixels written, milliseconds a frame (median, last second)\n"
    "  Alt+Enter, F11 full screen on and off\n"
    "  F12            save the picture without the overlay (the depth picture in the\n"
    "                 depth view)\n"
    "  Pause          hold the picture; Pause again goes on\n"
    "  Escape         end the viewer (the close button too)\n"
    "\n"
    "Paths given here are taken from the folder the player was started in.\n"
    "\n") + cli::kExitStatusHelp;

enum OptionId { kData, kFullScreen, kSize, kFps, kShots, kModel, kThreads, kVerbose, kView };

constexpr int kMaxWindowSide = 16384;
constexpr int kMaxFps = 10000;

struct PlayerOptions {
  std::string dataDir;
  std::string shotsDir;
  std::string shotsShown;  // as given, for the messages
  bool verbose = false;
  bool view = false;
  std::string viewModel;  // --view=MODEL
  platform::WindowOptions window;
  RunOptions run;
};

PlayerOptions parseOptions(int argc, char** argv, const cli::CommandLine& line) {
  PlayerOptions options;
  const auto operands = line.parse(
      argc, argv,
      {{"data", "DIR", kData},
       {"fullscreen", nullptr, kFullScreen},
       {"size", "WxH", kSize},
       {"fps", "N", kFps},
       {"shots", "DIR", kShots},
       {"model", "FILE", kModel},
       {"threads", "N", kThreads},
       {"verbose", nullptr, kVerbose},
       {"view", "MODEL", kView, true}},
      [&](int id, const char* value) {
        switch (id) {
          case kData: options.dataDir = value; break;
          case kFullScreen: options.window.fullScreen = true; break;
          case kSize: {
            const cli::Size size = line.size("size", value, kMaxWindowSide);
            options.window.width = size.width;
            options.window.height = size.height;
            break;
          }
          case kFps: options.window.framesPerSecond = static_cast<int>(line.integer("fps", value, 0, kMaxFps)); break;
          case kShots: options.shotsShown = options.shotsDir = value; break;
          case kModel: options.run.spinnerModel = value; break;
          case kThreads:
            setFrameThreads(static_cast<int32_t>(line.integer("threads", value, 1, kMaxFrameThreads)));
            break;
          case kVerbose: options.verbose = true; break;
          case kView:
            options.view = true;
            if (value != nullptr) options.viewModel = value;
            break;
          default: break;
        }
      });
  // The viewer takes its model as an operand too, or joined: --view=MODEL.
  size_t modelOperands = 0;
  if (options.view && options.viewModel.empty() && !operands.empty()) {
    options.viewModel = operands.front();
    modelOperands = 1;
  }
  if (!options.viewModel.empty()) {
    if (!options.run.spinnerModel.empty()) line.fail("two models given: '" + options.viewModel + "' and --model");
    options.run.spinnerModel = options.viewModel;
  }
  if (operands.size() > modelOperands) line.fail("unexpected argument '" + operands[modelOperands] + "'");
  return options;
}

// Where F12 saves, as given (the player never leaves the folder it was
// started in), or "." by default.
std::string screenshotFolder;
std::string screenshotFolderShown;

void saveScreenshot(const uint8_t* frame, const platform::Dac& dac) {
  platform::beginErrorLine();
  const std::string name = media::saveScreenshot(screenshotFolder, frame, dac);
  if (name.empty()) return;  // the writer has said why
  std::string shown = screenshotFolderShown;
  if (!shown.empty() && shown.back() != '/') shown += '/';
  shown += name;
  std::fprintf(stderr, "marshook: saved %s\n", shown.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const cli::CommandLine line("marshook", kHelp);
  PlayerOptions options = parseOptions(argc, argv, line);

  std::error_code error;
  screenshotFolder = options.shotsDir.empty() ? std::string(".") : options.shotsDir;
  screenshotFolderShown = options.shotsShown;
  if (!options.shotsDir.empty() && !std::filesystem::is_directory(screenshotFolder, error)) {
    std::fprintf(stderr, "marshook: %s: no such folder for the screenshots\n", options.shotsShown.c_str());
    return cli::kExitRunFailed;
  }
  options.run.spinnerModel = cli::fromStartFolder(options.run.spinnerModel);

  cli::DataSearch search;
  search.dataOption = options.dataDir;
  const cli::DataFolder data = cli::findDataFolder(search);
  if (!cli::openDataFolder("marshook", data, options.verbose)) return cli::kExitRunFailed;

  platform::WindowBackend window(options.window);
  window.onScreenshot(saveScreenshot);
  platform::setBackend(&window);
  // The close button ends a run that has played, like its end.
  platform::setExitStatusHook(cli::exitStatusOfRun);
  if (options.view) {
    const std::string model = options.run.spinnerModel.empty() ? "tour.3d1" : options.run.spinnerModel;
    view::runViewer(model.c_str());
  } else {
    runProgram(options.run);
  }
  platform::endConsoleLine();
  return cli::finishStandardOutput("marshook", cli::exitStatusOfRun(cli::kExitOk));
}
