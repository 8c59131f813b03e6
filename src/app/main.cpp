// The player: the demonstration in a window.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/entry.h"
#include "cli/data_folder.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "geometry/worker_pool.h"
#include "media/screenshot.h"
#include "model/model.h"
#include "open/open_model.h"
#include "platform/platform.h"
#include "platform/regular_file.h"
#include "platform/window.h"
#include "view/view_program.h"

namespace {

using namespace marshook;

// Built once at start-up by joining this text to cli::kExitStatusHelp, so the exit status table
// reads the same in each program that plays the demo. That operand is a constexpr pointer, so the
// join does not depend on the order in which source files are initialised. The text also repeats
// facts held elsewhere, such as the default model's name, the viewer's starting angles and the
// option list in parseOptions; a change to one of those needs a change here too.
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
    "  --shots DIR    where F12 saves its pictures (default: a marshook folder in the\n"
    "                 pictures folder, xdg-user-dir PICTURES or ~/Pictures, made when\n"
    "                 needed; else the current folder)\n"
    "  --model FILE   the model phases 2 and 3 spin, instead of tour.3d1: a .3d1 file,\n"
    "                 or a mesh in any format marshook-import reads (OBJ, STL, PLY,\n"
    "                 glTF, ...), imported first and kept in $XDG_CACHE_HOME/marshook\n"
    "                 (~/.cache/marshook), so that it opens at once the next time\n"
    "  --threads N    threads that draw the spinning model's frames, 1 to 64, or auto:\n"
    "                 as many as the model's size and the free cores make worth it\n"
    "                 (default 1); the frames are the same at any count\n"
    "  --view [MODEL] the viewer, of MODEL (a .3d1 file or a mesh, as for --model;\n"
    "                 --view=MODEL too), of --model's, or of tour.3d1; a model that\n"
    "                 cannot be read or imported opens no window\n"
    "  --verbose      say which folder the data comes from\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Keys:\n"
    "  any other key   ends the third phase; one pressed earlier waits for it\n"
    "  F1              these keys over the picture, on and off\n"
    "  Alt+Enter, F11  full screen on and off\n"
    "  F12             save the picture on screen, 320x200, as marshook_0001.png, ...;\n"
    "                  the window and standard error say where, or why not\n"
    "  Pause           hold the picture and the demo; Pause again goes on\n"
    "Shift, Ctrl, Alt, the lock keys, F1, F11, F12 and Pause are not keys for the\n"
    "demo. A file dropped onto the window starts the demo afresh with that model.\n"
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
    "  F1, H, ?       these keys over the picture, on and off\n"
    "  Tab            the overlay: angles, distance, shading, light, faces, faces\n"
    "                 rejected by the view volume, culled as back faces, triangles\n"
    "                 drawn, pixels written, milliseconds a frame (median, last second)\n"
    "                 and microseconds of each stage of the pass and of endFrame\n"
    "  E              the edges of the triangles drawn, in green over the picture (the\n"
    "                 borders between the pixels each one wrote: hidden ones show none)\n"
    "  B              the outlines of the back faces the pass culled, in magenta\n"
    "  O              overdraw: each pixel coloured by how many times a fill wrote it\n"
    "                 (passed the depth test), 1 to 7 and more, with a legend\n"
    "  [, ]           step through the fill order: the frame drawn again up to\n"
    "                 triangle N (the last one outlined in white, N shown); [ from\n"
    "                 the whole frame starts one short of it; held down, they repeat\n"
    "  End            the whole frame again\n"
    "  P              the palette of the moment, 256 colours along the bottom, the\n"
    "                 entries the frame uses marked above it\n"
    "  Alt+Enter, F11 full screen on and off\n"
    "  F12            save the picture without the overlay (the depth, overdraw or\n"
    "                 step picture in those views, the palette strip when it shows)\n"
    "  Pause          hold the picture; Pause again goes on\n"
    "  Escape         end the viewer (the close button too)\n"
    "A file dropped onto the window is shown in place of the model.\n"
    "\n"
    "Paths given here are taken from the folder the player was started in.\n"
    "\n") + cli::kExitStatusHelp;

// These ids tie a row of the table in parseOptions to its case in the switch there. A new option
// needs all three: an id without a case falls into the switch's default and is accepted without
// any effect.
enum OptionId { kData, kFullScreen, kSize, kFps, kShots, kModel, kThreads, kVerbose, kView };

// The limit handed to line.size for --size.
constexpr int kMaxWindowSide = 16384;
// The upper end of the range handed to line.integer for --fps. It fits an int, so a value inside
// the range survives the cast in parseOptions unchanged.
constexpr int kMaxFps = 10000;

// What the command line asked for, with paths as typed. After parsing, run.spinnerModel carries
// the chosen model for the viewer as well as for the demo; main then replaces it with the path
// that can really be opened.
struct PlayerOptions {
  std::string dataDir;
  std::string shotsDir;
  std::string shotsShown;  // as given, for the message
  bool verbose = false;
  bool view = false;
  std::string viewModel;  // --view=MODEL
  platform::WindowOptions window;
  RunOptions run;
};

// Works in two steps: the callback stores each option as it is met, then the code after it settles
// which operand or option names the model. Leaving that to the end makes the result independent of
// the order in which --view, --model and the operand were typed.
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
          // The one option that is not handed back in PlayerOptions: it is applied at once, as a
          // setting of the worker pool.
          case kThreads:
            setFrameThreads(line.threads(value, kMaxFrameThreads));
            break;
          case kVerbose: options.verbose = true; break;
          case kView:
            options.view = true;
            // --view may stand alone, and value is then null. Assigning a null pointer to a
            // std::string is undefined, so the test has to stay; viewModel remains empty and an
            // operand may still fill it.
            if (value != nullptr) options.viewModel = value;
            break;
          default: break;
        }
      });
  // The viewer takes its model as an operand too, or joined: --view=MODEL.
  size_t modelOperands = 0;
  // Claims the first operand as the model only when --view was given without a joined one. "--view
  // a.3d1" gives modelOperands = 1, while "--view=a.3d1 b.3d1" leaves it at 0, so b.3d1 is
  // reported below as unexpected. Without --view no operand is claimed.
  if (options.view && options.viewModel.empty() && !operands.empty()) {
    options.viewModel = operands.front();
    modelOperands = 1;
  }
  // Folds the viewer's model into run.spinnerModel so that main has a single path to import and
  // check. With "--view --model FILE" viewModel is empty here, there is no conflict, and FILE is
  // what the viewer shows.
  if (!options.viewModel.empty()) {
    if (!options.run.spinnerModel.empty()) line.fail("two models given: '" + options.viewModel + "' and --model");
    options.run.spinnerModel = options.viewModel;
  }
  // The count of claimed operands is also the index of the first unclaimed one: for "--view a b"
  // the size 2 exceeds 1, and operands[1], "b", is named.
  if (operands.size() > modelOperands) line.fail("unexpected argument '" + operands[modelOperands] + "'");
  return options;
}

// The keys, as the window shows them over the picture (F1).
const std::vector<std::string> kDemoKeySheet = {
    "The keys of the demo",
    "",
    "F1              these keys, on and off",
    "Alt+Enter, F11  full screen on and off",
    "F12             save the picture on screen",
    "Pause           hold it; Pause again goes on",
    "any other key   ends the third phase",
    "",
    "Drop a model on the window to play it.",
    "The close button ends the program.",
};
// A shorter form of the viewer's key list in kHelp; when a key changes, both need the change. main
// picks this sheet or the demo's according to --view.
const std::vector<std::string> kViewerKeySheet = {
    "The keys of the viewer",
    "",
    "arrows, drag    turn the model",
    "+, -, wheel     nearer, farther",
    "Space, Home     the demo's spin; its view",
    "1, 2, 3         flat, Gouraud, per-pixel shading",
    "right drag      move or turn the light",
    "Z, O            the depth buffer; overdraw",
    "E, B            the edges; the culled faces",
    "[, ], End       step the fill order; all of it",
    "P               the palette of the moment",
    "Tab             the figures of the frame",
    "F1, H, ?        these keys, on and off",
    "Alt+Enter, F11  full screen on and off",
    "F12             save the picture on screen",
    "Pause           hold it; Pause again goes on",
    "Escape          end the viewer",
    "",
    "Drop a model on the window to show it.",
};

// The window's title: what it shows.
std::string captionFor(bool view, const std::string& model) {
  std::string caption = view ? "marshook viewer" : "marshook";
  // The viewer names its model even when none was given, since it then shows tour.3d1:
  // captionFor(true, "") ends in "tour.3d1". The demo with no model of its own keeps the bare
  // "marshook". Only the last part of a path is shown, so "parts/cup.stl" becomes "cup.stl".
  if (view || !model.empty()) {
    caption += " \u2014 ";
    caption += std::filesystem::path(model.empty() ? "tour.3d1" : model).filename().string();
  }
  return caption;
}

// A model path the user gave, as the core opens it: from the folder the
// player was started in, a mesh imported (or taken from the cache). The
// start-up's --model and --view take this road, and so does a file dropped
// onto the window.
open::ModelFile openUserModel(const std::string& path) { return open::modelFileFor(cli::fromStartFolder(path)); }

// The folder the player was started in, which it never leaves.
std::string startFolder;
// Where F12 saves, absolute; empty: the pictures folder, found at each F12.
std::string screenshotFolder;
// Points at the window that is a local of main; nothing here owns it. saveScreenshot and
// openDroppedModel are plain functions with no other way to reach the window, and they use this
// pointer without a null test, so main must set it before either can run.
platform::WindowBackend* shownWindow = nullptr;
// Kept from --view so that a drop, which arrives long after parsing, gets the right form of title.
bool viewing = false;

// Called by the window for F12, as main arranges with onScreenshot. The outcome goes to the window
// as a notice in either case.
void saveScreenshot(const uint8_t* frame, const platform::Dac& dac) {
  platform::beginErrorLine();
  const std::string folder =
      screenshotFolder.empty() ? media::defaultScreenshotFolder(startFolder) : screenshotFolder;
  std::string failure;
  // Returns the bare file name, without the folder; an empty name means that nothing was saved and
  // that failure holds the reason.
  const std::string name = media::saveScreenshot(folder, frame, dac, &failure);
  if (name.empty()) {
    shownWindow->showNotice(failure);  // the writer has said why on stderr too
    return;
  }
  // Normalising works on the text alone and does not touch the disk:
  // "/home/./pics/marshook_0001.png" is shown as "/home/pics/marshook_0001.png".
  const std::string path = (std::filesystem::path(folder) / name).lexically_normal().string();
  std::fprintf(stderr, "marshook: saved %s\n", path.c_str());
  shownWindow->showNotice("Saved " + path);
}

// A file dropped onto the window: shown when it can be read, else one line
// and a notice, and what was shown stays.
std::string openDroppedModel(const std::string& dropped) {
  // An empty result tells the caller to keep what is playing: in the demo, endRunOnDrop throws
  // RunDropped, and so restarts the script, only for a non-empty path.
  std::string reason;
  // Opened only to learn whether the file can be read and, if not, why. The handle is closed again
  // below, because openUserModel works from the path.
  std::FILE* file = platform::openRegularFile(dropped.c_str(), reason);
  if (file == nullptr) {
    platform::beginErrorLine();
    std::fprintf(stderr, "marshook: %s: %s\n", dropped.c_str(), reason.c_str());
    shownWindow->showNotice(dropped + ": " + reason);
    return "";
  }
  std::fclose(file);
  const open::ModelFile model = openUserModel(dropped);
  if (model.status != open::OpenStatus::Opened) {
    shownWindow->showNotice(dropped + ": cannot be imported (the terminal says why)");
    return "";
  }
  // Changed only once the model has opened, so a refused drop leaves the old title. It uses the
  // dropped name rather than model.path, which for an imported mesh is the converted file.
  shownWindow->setCaption(captionFor(viewing, dropped));
  return model.path;
}

}  // namespace

// The order matters: options, screenshot folder, model, data folder, and only then the window with
// its hooks. Each early step can end the program with a message and a status while there is still
// no window to take down.
int main(int argc, char** argv) {
  const cli::CommandLine line("marshook", kHelp);
  PlayerOptions options = parseOptions(argc, argv, line);

  // Passing an error code keeps the filesystem calls from throwing. If the current folder cannot
  // be named, startFolder is simply empty.
  std::error_code error;
  startFolder = std::filesystem::current_path(error).string();
  if (!options.shotsDir.empty()) screenshotFolder = cli::fromStartFolder(options.shotsDir);
  // Tested now so that a mistyped folder stops the start rather than spoiling the first F12.
  // is_directory also answers false on an error, so a folder that cannot be examined is refused
  // too.
  if (!options.shotsDir.empty() && !std::filesystem::is_directory(screenshotFolder, error)) {
    std::fprintf(stderr, "marshook: %s: no such folder for the screenshots\n", options.shotsShown.c_str());
    return cli::kExitRunFailed;
  }
  // A mesh is imported, and the viewer's model read, before any window
  // opens: nothing to show ends the program with its reason.
  const std::string shownModel = options.run.spinnerModel;  // the title names it as the user did
  // From here on spinnerModel is the path to open, no longer the one typed. A relative name left
  // in place would be looked for in the data folder, because the core reads such names from there.
  if (!options.run.spinnerModel.empty()) {
    const open::ModelFile file = openUserModel(options.run.spinnerModel);
    if (file.status != open::OpenStatus::Opened) return open::exitStatusOf(file.status);
    options.run.spinnerModel = file.path;
  }

  // Only --data is filled in; the empty fields make the search use the running program's own
  // locations.
  cli::DataSearch search;
  search.dataOption = options.dataDir;
  const cli::DataFolder data = cli::findDataFolder(search);
  // Finding no demo files is not a failure here: the current folder is then opened, a message is
  // printed and true is returned. Only a folder that cannot be opened ends the program.
  if (!cli::openDataFolder("marshook", data, options.verbose)) return cli::kExitRunFailed;
  const std::string viewModel = options.run.spinnerModel.empty() ? "tour.3d1" : options.run.spinnerModel;
  // Loads the model once just to see whether it holds any objects, then discards it. This has to
  // follow openDataFolder, since the default tour.3d1 is read through that folder. The demo skips
  // the test and plays even if its model fails to load.
  if (options.view && Model(viewModel.c_str()).objectCount == 0) return cli::kExitRunFailed;

  platform::WindowBackend window(options.window);
  // Set before the callbacks below are installed, because they use it unchecked.
  shownWindow = &window;
  viewing = options.view;
  window.onScreenshot(saveScreenshot);
  window.setKeySheet({options.view ? kViewerKeySheet : kDemoKeySheet, options.view});
  // Takes the name as typed, since spinnerModel may by now be the path of an imported copy.
  window.setCaption(captionFor(options.view, shownModel));
  // Must come before the viewer or runProgram starts, as both play on the installed back end.
  platform::setBackend(&window);
  // The close button ends a run that has played, like its end.
  platform::setExitStatusHook(cli::exitStatusOfRun);
  if (options.view) {
    view::runViewer(viewModel.c_str(), openDroppedModel);
  } else {
    // Filling this in is what makes runProgram install its frame-end hook; left unset, drops would
    // be ignored. The viewer receives the same function as an argument instead.
    options.run.openDropped = openDroppedModel;
    runProgram(options.run);
  }
  platform::endConsoleLine();
  // The status is settled in two steps: 0 becomes 3 if a model or palette failed to load, and
  // either becomes 1 if standard output cannot be flushed.
  return cli::finishStandardOutput("marshook", cli::exitStatusOfRun(cli::kExitOk));
}
