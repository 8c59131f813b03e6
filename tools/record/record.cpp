// The recorder: the demonstration played on the headless back end, every
// frame written out as it is shown. It runs the player's own program, so it
// records exactly what the player shows, and needs no display.

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/demo.h"
#include "app/entry.h"
#include "cli/data_folder.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "geometry/worker_pool.h"
#include "media/thumbnail.h"
#include "media/video_writer.h"
#include "model/model.h"
#include "open/open_model.h"
#include "outputs.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "still.h"
#include "stop_signals.h"

namespace {

using namespace marshook;

const std::string kUsage = std::string(
    "usage: marshook-record [--data DIR] [--model FILE] [--key-after N] [--png DIR] [--gif FILE|-]\n"
    "                       [--rgb FILE|-] [--video FILE|-] [--video-format FORMAT] [--scale N]\n"
    "                       [--aspect-correct] [--threads N] [--verbose] [--help] [--version]\n"
    "       marshook-record --still POLAR,AZIMUTH[,DISTANCE] [--shading flat|gouraud|normal]\n"
    "                       [--model FILE] [--depth | --overdraw] [--edges] [--culled] [--upto N]\n"
    "                       [--threads N] [--data DIR] --output OUT.png\n"
    "       marshook-record --thumbnail SIZE --model FILE --output OUT.png\n"
    "\n"
    "Plays the demonstration without a display and records every frame it shows.\n"
    "With --still, draws one frame exactly as the viewer (marshook --view) draws it.\n"
    "The model of --model may be any mesh that marshook-import reads: one whose name\n"
    "does not end in .3d1 is imported first, and kept in ~/.cache/marshook.\n"
    "\n"
    "  --data DIR     where the model and palette files are; by default the current folder\n"
    "                 when it holds any of them, else the installed ../share/marshook\n"
    "                 beside the program, else the source tree's data/ of a build tree\n"
    "  --model FILE   the model phases 2 and 3 spin, instead of tour.3d1: a .3d1 file,\n"
    "                 or a mesh in any format the importer reads\n"
    "  --key-after N  a key becomes waiting after the third phase has drawn N frames\n"
    "                 (default 250; 0: waiting when the third phase begins)\n"
    "  --png DIR      one 8-bit indexed PNG per frame, DIR/frame_0000.png, ... (DIR is made\n"
    "                 if missing); each 320x200 with the colours of its moment and a pHYs\n"
    "                 chunk of 6:5, so that viewers that honour it show it at 4:3\n"
    "  --gif FILE     one animated GIF of every frame, 2/100 s each, looping; - for\n"
    "                 standard output\n"
    "  --rgb FILE     raw 320x200 RGB24 frames, one after the other; - for standard output:\n"
    "                   marshook-record --rgb - | ffmpeg -f rawvideo -pixel_format rgb24 \\\n"
    "                     -video_size 320x200 -framerate 70 -i - -pix_fmt yuv420p demo.mp4\n"
    "  --video FILE   a video at exactly 70 frames a second, in the container its name ends\n"
    "                 in: .mp4 (H.264) and .webm (VP9) for players and browsers, .mkv\n"
    "                 (lossless FFV1, bgr0) which decodes to exactly the recorded frames;\n"
    "                 - for standard output, with --video-format webm or mkv\n"
    "  --video-format FORMAT  mp4, webm or mkv, whatever the name of the\n"
    "                         video's FILE ends in\n"
    "  --scale N      each screen pixel becomes N x N video pixels (1 to 16; default 4,\n"
    "                 1280x800); the video records them as 5:6, taller than wide, so that\n"
    "                 players show the picture at 4:3\n"
    "  --aspect-correct  the 4:3 made in the pixels instead: N*320 x N*240\n"
    "                    square pixels, scaled as the player's window scales\n"
    "                    (whole steps, then smoothed seams)\n"
    "  --threads N    threads that draw the spinning model's frames, 1 to 64, or auto:\n"
    "                 as many as the model's size and the free cores make worth it\n"
    "                 (default 1); the frames are the same at any count\n"
    "  --still P,A[,D] one frame of the model at polar angle P and azimuth A (256 steps a\n"
    "                 turn, any integer) and distance D (default 400; kept between the\n"
    "                 model's largest vertex radius + 20 and 1140, as in the viewer);\n"
    "                 a negative polar angle needs the = form: --still=-3,5\n"
    "  --shading S    the still's shading: flat (grey palette, light point (0, 300, 0)),\n"
    "                 gouraud (blue, light direction (0, 200, 0); the default) or normal\n"
    "                 (per-pixel normals); the model at the origin, as the demo has it\n"
    "  --depth        the still shows the depth buffer in greys (near is bright)\n"
    "  --overdraw     the still shows how many times a fill wrote each pixel (passed\n"
    "                 the depth test), coloured from 1 to 7 and more, with a legend\n"
    "  --edges        the edges of the triangles drawn, in green over the picture: the\n"
    "                 borders between the pixels each one wrote\n"
    "  --culled       the outlines of the faces culled as back faces, in magenta\n"
    "  --upto N       the frame drawn up to its N-th triangle in the fill order (the\n"
    "                 one-thread face order at any --threads), that one outlined in white\n"
    "  --output FILE  where the still goes: one 8-bit indexed PNG, 320x200, with the\n"
    "                 6:5 pHYs chunk of the frames of --png (24-bit RGB with --edges,\n"
    "                 --culled or --upto, whose lines the palette lacks); - for standard\n"
    "                 output\n"
    "  --thumbnail SIZE  the still as a file manager's thumbnail: the demo's view,\n"
    "                 per-pixel normals (unless --still and --shading say otherwise), an\n"
    "                 RGB PNG of SIZE x SIZE*3/4 square pixels (16 to 2048); below 320\n"
    "                 across, the model framed with a margin. Nothing is written, and\n"
    "                 the status is 1, for a model that draws nothing\n"
    "  --verbose      say which folder the data comes from\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "\n"
    "Several outputs may be given at once, one of them on standard output. Paths given\n"
    "here are taken from the folder the recorder was started in (it never leaves it).\n"
    "No output may be an input (the data's models and palettes, --model) or another\n"
    "output, through links too: that is a bad command line, and nothing is written.\n"
    "A file you could not overwrite from the shell is refused; a link to nothing too.\n"
    "A file takes its name only once it is whole: a run that fails leaves none cut\n"
    "short (PNG frames already written stay, each whole); devices, pipes and standard\n"
    "output (also opened with >>) are written as the frames come. PNG frame numbers\n"
    "are as wide as the run's last needs; older frame_*.png files in DIR are named in\n"
    "the summary, not removed. Ctrl+C, SIGTERM and SIGHUP stop at the frame it is on\n"
    "and finish every output with the frames so far; more signals within a second are\n"
    "the same request, one after that ends the recorder at once, its temporary files\n"
    "removed. SIGQUIT keeps its default. The demonstration's console messages go to\n"
    "standard output, or to standard error when an output holds standard output.\n"
    "\n") + cli::kExitStatusHelp;

// Everything the command line asked for, filled in by parseOptions. The *Given flags record that
// an option was present where its value alone cannot tell, because a default has the same type and
// may have the same value.
struct Options {
  std::string dataDir;
  bool verbose = false;
  // run.spinnerModel changes twice in main: from the path as typed to an absolute one, then to the
  // file that open::modelFileFor names. Empty means the demo's own model.
  RunOptions run;
  // Counted from the start of the third phase; main adds the frames of the first two to get the
  // length of the whole run.
  int64_t keyAfter = 250;
  record::OutputRequest outputs;
  // Set by --thumbnail as well as by --still; main branches on it.
  bool still = false;
  bool stillGiven = false;
  bool shadingGiven = false;
  // 0 means that no thumbnail was asked for.
  int thumbnailSize = 0;
  // --scale 4 equals the default, so only this flag shows that it was given without a --video.
  bool scaleGiven = false;
  bool stillOnly = false;      // an option that means nothing without --still
  bool recordingOnly = false;  // one that means nothing with it
  view::StillView stillView;
  std::string output;
};

// Ties a row of the option table in parseOptions to its case in the switch there. A new option
// needs all three: an id without a case ends in the default branch and is silently ignored.
enum OptionId {
  kData, kModel, kKeyAfter, kPng, kGif, kRgb, kVideo, kVideoFormat, kScale, kAspectCorrect, kThreads, kVerbose,
  kStill, kShading, kDepth, kOutput, kThumbnail, kEdges, kCulled, kOverdraw, kUpTo
};

// The callback only collects values and refuses those that are malformed by themselves. Rules that
// join several options are tested after the parse, so the order of options on the command line
// does not matter to them. The code after each line.fail relies on that call not returning.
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
       {"video", "FILE", kVideo},
       {"video-format", "FORMAT", kVideoFormat},
       {"scale", "N", kScale},
       {"aspect-correct", nullptr, kAspectCorrect},
       {"threads", "N", kThreads},
       {"verbose", nullptr, kVerbose},
       {"still", "POLAR,AZIMUTH[,DISTANCE]", kStill},
       {"shading", "flat|gouraud|normal", kShading},
       {"depth", nullptr, kDepth},
       {"output", "FILE", kOutput},
       {"thumbnail", "SIZE", kThumbnail},
       {"edges", nullptr, kEdges},
       {"culled", nullptr, kCulled},
       {"overdraw", nullptr, kOverdraw},
       {"upto", "N", kUpTo}},
      [&](int id, const char* value) {
        switch (id) {
          case kData: options.dataDir = value; break;
          case kModel: options.run.spinnerModel = value; break;
          // Room must stay for the frames of the first two phases.
          case kKeyAfter:
            options.recordingOnly = true;
            // main adds the three phase lengths in int64_t; this upper limit keeps the sum at or
            // below INT64_MAX.
            options.keyAfter =
                line.integer("key-after", value, 0, INT64_MAX - kLetterPhaseFrames - kGouraudPhaseFrames);
            break;
          case kPng: options.outputs.pngDir = value; break;
          case kGif: options.outputs.gifPath = value; break;
          case kRgb: options.outputs.rgbPath = value; break;
          case kVideo: options.outputs.videoPath = value; break;
          case kVideoFormat:
            // An empty result means an unknown word. A valid one is kept as the container whatever
            // the video's name ends in.
            options.outputs.videoFormat = media::containerForFormat(value);
            if (!options.outputs.videoFormat) {
              line.fail(std::string("--video-format expects mp4, webm or mkv, not '") + value + "'");
            }
            break;
          case kScale:
            options.scaleGiven = true;
            options.outputs.scale =
                static_cast<int>(line.integer("scale", value, 1, media::VideoSettings::kMaxScale));
            break;
          case kAspectCorrect: options.outputs.aspectCorrect = true; break;
          case kThreads:
            // Applied at once and not kept in Options. Neither stillOnly nor recordingOnly is set,
            // since the option goes with both kinds of run.
            setFrameThreads(line.threads(value, kMaxFrameThreads));
            break;
          case kVerbose: options.verbose = true; break;
          case kStill:
            if (!record::parseStillView(value, options.stillView)) {
              line.fail(std::string("--still expects POLAR,AZIMUTH or POLAR,AZIMUTH,DISTANCE, not '") + value + "'");
            }
            options.still = options.stillGiven = true;
            break;
          case kThumbnail:
            options.thumbnailSize =
                static_cast<int>(line.integer("thumbnail", value, media::kSmallestThumbnail, media::kLargestThumbnail));
            // Enough to choose the still path without --still; the view then keeps the defaults of
            // StillView, apart from the shading set further down.
            options.still = true;
            break;
          case kShading:
            if (!record::parseShading(value, options.stillView.shading)) {
              line.fail(std::string("--shading expects flat, gouraud or normal, not '") + value + "'");
            }
            // shadingGiven keeps the thumbnail's own default from replacing a shading the user
            // chose.
            options.stillOnly = options.shadingGiven = true;
            break;
          case kDepth: options.stillView.depth = true; options.stillOnly = true; break;
          case kOutput: options.output = value; options.stillOnly = true; break;
          // This case and the next three write into the same stillView through one helper. The
          // comma operator makes the call and the flag a single statement before the break.
          case kEdges: record::setStillOption(line, record::StillOption::Edges, value, options.stillView), options.stillOnly = true; break;
          case kCulled: record::setStillOption(line, record::StillOption::Culled, value, options.stillView), options.stillOnly = true; break;
          case kOverdraw: record::setStillOption(line, record::StillOption::Overdraw, value, options.stillView), options.stillOnly = true; break;
          case kUpTo: record::setStillOption(line, record::StillOption::UpTo, value, options.stillView), options.stillOnly = true; break;
          default: break;
        }
      });
  if (!operands.empty()) line.fail("unexpected argument '" + operands.front() + "'");
  const record::OutputRequest& outputs = options.outputs;
  // Found from the stored values, so the cases above need not set the flag one by one. The scale
  // is compared with that of a fresh OutputRequest, which keeps the default in one place.
  // --key-after has set the flag already, as its value is not part of OutputRequest.
  if (!outputs.pngDir.empty() || !outputs.gifPath.empty() || !outputs.rgbPath.empty() || !outputs.videoPath.empty() ||
      outputs.videoFormat || outputs.scale != record::OutputRequest{}.scale || outputs.aspectCorrect) {
    options.recordingOnly = true;
  }
  // Has to follow the block above, which completes recordingOnly.
  if (options.still && options.recordingOnly) line.fail("--still draws one frame: --png, --gif, --rgb, --video and their settings and --key-after are for a run");
  if (!options.still && options.stillOnly) {
    line.fail("--shading, --depth, --overdraw, --edges, --culled, --upto and --output go with --still");
  }
  if (options.stillView.depth && options.stillView.overdraw) line.fail("--depth and --overdraw each replace the picture: one of them");
  // With both --still and --thumbnail given, the message names --thumbnail.
  if (options.still && options.output.empty()) {
    line.fail(options.thumbnailSize > 0 ? "--thumbnail needs --output FILE" : "--still needs --output FILE");
  }
  // A thumbnail shows the model as the demo's last phase does.
  if (options.thumbnailSize > 0 && !options.shadingGiven) options.stillView.shading = view::Shading::Normal;
  // A still leaves here: what follows concerns recordings only, and the test above has refused
  // their options.
  if (options.still) return options;
  // --scale 4 --gif a.gif is refused here although 4 is the default, because scaleGiven is tested
  // and not the value.
  if (outputs.videoPath.empty() && (outputs.videoFormat || options.scaleGiven || outputs.aspectCorrect)) {
    line.fail("--video-format, --scale and --aspect-correct are settings of --video, which was not given");
  }
  // Passes options.outputs and not the const reference to it, because checkRequest writes the
  // chosen container back.
  if (const auto problem = record::checkRequest(options.outputs)) line.fail(*problem);
  return options;
}

// The state of one recording, shared by main, the callback that receives the frames and finish.
struct Recording {
  record::Outputs outputs;
  // True when standard error is a terminal. It stays false until the outputs are open, so errors
  // before that need no clearing.
  bool progress = false;
  // The length of a run that nobody interrupts; the PNG numbers take their width from it.
  int64_t expectedFrames = 0;
  // Counts only frames that every output accepted. The summary and the note on older frames go by
  // it, so both stay right for a run cut short.
  int64_t framesWritten = 0;
};

// The index counts from 0, so index kLetterPhaseFrames is already the first frame of phase 2.
int phaseOf(int64_t frameIndex) {
  if (frameIndex < kLetterPhaseFrames) return 1;
  if (frameIndex < kLetterPhaseFrames + kGouraudPhaseFrames) return 2;
  return 3;
}

// Goes back to the first column and erases to the end of the line. Without a progress line nothing
// is sent, which keeps control characters out of a log file.
void clearProgress(const Recording& r) {
  if (r.progress) std::fputs("\r\033[K", stderr);  // the last line takes the progress line's place
}

// Deals the frames out in order: phase 1 takes up to its full length, phase 2 up to its own from
// the rest, and phase 3 what remains. A run stopped 5 frames into phase 2 shows
// kLetterPhaseFrames, 5 and 0.
std::string summary(const Recording& r, int64_t frames) {
  const int64_t phase1 = frames < kLetterPhaseFrames ? frames : kLetterPhaseFrames;
  int64_t phase2 = frames - phase1;
  if (phase2 > kGouraudPhaseFrames) phase2 = kGouraudPhaseFrames;
  const int64_t phase3 = frames - phase1 - phase2;
  // Four 64-bit numbers of at most 20 characters each and 41 fixed characters fit with room to
  // spare.
  char counts[160];
  std::snprintf(counts, sizeof counts, "%lld frames (phase 1: %lld, phase 2: %lld, phase 3: %lld)",
                static_cast<long long>(frames), static_cast<long long>(phase1),
                static_cast<long long>(phase2), static_cast<long long>(phase3));
  std::string line = std::string("marshook-record: ") + counts;
  const std::string outputs = r.outputs.describe();
  line += outputs.empty() ? "; nothing written (no output given)" : " -> " + outputs;
  // staleFramesNote brings its own leading "; " and is empty when there is nothing to tell, so it
  // can be appended as it is.
  return line + r.outputs.staleFramesNote(frames) + cli::loadFailureNote();
}

// Every output finished with the frames so far, then the summary; ends the
// program with status 130 when interrupted.
int finish(Recording& r) {
  std::string error;
  // Comes before anything is printed, so that the summary speaks only of outputs that were really
  // completed.
  const bool ok = r.outputs.finish(error);
  clearProgress(r);
  platform::endConsoleLine();
  // Tested ahead of the signal: an interrupted run whose outputs cannot be completed reports the
  // failure and its status, not the interruption.
  if (!ok) {
    std::fprintf(stderr, "marshook-record: %s (stopped while finishing, after %lld frames)\n", error.c_str(),
                 static_cast<long long>(r.framesWritten));
    return cli::kExitRunFailed;
  }
  if (const int signal = record::stopSignal(); signal != 0) {
    // The summary, saying what ended it.
    const std::string line = summary(r, r.framesWritten);
    const char* prefix = "marshook-record: ";
    // summary() starts with the same 17 characters as prefix, and they are skipped so that the
    // program's name appears once: "marshook-record: interrupted by ...: 300 frames ...". The two
    // texts have to stay equal.
    std::fprintf(stderr, "%sinterrupted by %s: %s\n", prefix, record::stopSignalName(signal),
                 line.c_str() + std::strlen(prefix));
    return record::exitStatusOfStop(signal);
  }
  std::fprintf(stderr, "%s\n", summary(r, r.framesWritten).c_str());
  // The recording itself went well; cli::exitStatusOfRun has the last word on the status.
  return cli::exitStatusOfRun(cli::kExitOk);
}

// Runs once for each frame shown, from inside runProgram. It has no result to hand back, so a
// failure or a stop ends the program through platform::quit.
void recordFrame(Recording& r, const uint8_t* frame, const platform::Dac& dac, int64_t index) {
  if (index == 0) platform::beginErrorLine();  // the console messages are out by now
  std::string error;
  // On failure addFrame has already abandoned every output, so finish is not called.
  if (!r.outputs.addFrame(frame, dac, index, error)) {
    clearProgress(r);
    std::fprintf(stderr, "marshook-record: %s (stopped at frame %lld)\n", error.c_str(),
                 static_cast<long long>(index));
    platform::quit(cli::kExitRunFailed);
  }
  // Set before the stop test below, because finish reports this count: after index 41 it is 42.
  r.framesWritten = index + 1;
  // A signal is acted on only here, between frames, when each output holds the whole of this one.
  // finish completes the files and supplies the exit status.
  if (record::stopSignal() != 0) platform::quit(finish(r));
  // Rewrites one line on indices 0, 8, 16 and so on, shown as frames 1, 9 and 17. The second
  // condition makes the count reach its total when the last index is not a multiple of 8.
  if (r.progress && (index % 8 == 0 || index + 1 == r.expectedFrames)) {
    std::fprintf(stderr, "\rrecording frame %lld of %lld, phase %d ", static_cast<long long>(index + 1),
                 static_cast<long long>(r.expectedFrames), phaseOf(index));
  }
}

}  // namespace

// The order is deliberate: parse, open the data folder, check the outputs against the inputs,
// import the model, and only then draw a still or record. Each step may end the program before any
// output has been touched.
int main(int argc, char** argv) {
  // Static, so that the frame callback below can use it without capturing anything.
  static Recording r;
  Options options = parseOptions(argc, argv);
  // A reference, so the frame count set further down is part of what the outputs are opened with.
  record::OutputRequest& request = options.outputs;
  // Outputs stay as given: the current folder never changes (the data is
  // read through a descriptor of its folder). The model is an input, read
  // like the data's files, so it is made absolute.
  const std::string outputShown = options.output;
  const std::string modelGiven = options.run.spinnerModel;  // the importer's lines name it so
  options.run.spinnerModel = cli::fromStartFolder(options.run.spinnerModel);

  cli::DataSearch search;
  search.dataOption = options.dataDir;
  const cli::DataFolder data = cli::findDataFolder(search);
  // Has to come before the output check, which looks up the data files through
  // platform::dataFolder().
  if (!cli::openDataFolder("marshook-record", data, options.verbose)) return cli::kExitRunFailed;
  // The user's own file, not its imported copy, is what no output may replace.
  if (const int status = record::checkOutputsBeforeWriting(request, options.output, data.path,
                                                           options.run.spinnerModel);
      status != cli::kExitOk) {
    // The check has printed its own line; only the status is passed on.
    return status;
  }
  // A mesh is imported before anything is written, once the outputs are known to be sound; one that cannot be is
  // the end of the run.
  if (!options.run.spinnerModel.empty()) {
    open::OpenOptions how;
    how.program = "marshook-record";
    // Gets the path as typed. It still leads to the same file, because the current folder has not
    // changed.
    const open::ModelFile file = open::modelFileFor(modelGiven, how);
    if (file.status != open::OpenStatus::Opened) return open::exitStatusOf(file.status);
    // From here on this may be the imported copy, and both the still and the recording load it.
    options.run.spinnerModel = file.path;
  }

  if (options.still) {
    // Without --model the still keeps the model path that StillView starts with.
    if (!options.run.spinnerModel.empty()) options.stillView.modelPath = options.run.spinnerModel;
    // A file manager's helper must end within moments: no model the importer
    // writes comes near this, and a larger file is refused before it is read.
    constexpr off_t kLargestThumbnailModel = 64 << 20;
    struct stat status {};
    // The limit is 64 << 20, or 67108864 bytes, and a file of exactly that size still passes. If
    // stat fails, the test is skipped and loading the model decides.
    if (options.thumbnailSize > 0 && stat(options.stillView.modelPath.c_str(), &status) == 0 &&
        status.st_size > kLargestThumbnailModel) {
      std::fprintf(stderr, "marshook-record: %s: too large for a thumbnail (%lld bytes)\n",
                   options.stillView.modelPath.c_str(), static_cast<long long>(status.st_size));
      return cli::kExitRunFailed;
    }
    // Nothing to show is an error, not a black picture.
    if (Model(options.stillView.modelPath.c_str()).objectCount == 0) return cli::kExitRunFailed;
    // A closed pipe is reported like any other write error.
    std::signal(SIGPIPE, SIG_IGN);
    // The size is 0 unless --thumbnail was given. Stills end here: they use neither the stop
    // signals nor the back end set up below.
    return record::recordStill(options.stillView, options.output, outputShown, options.thumbnailSize);
  }

  // A closed pipe is reported like any other write error.
  std::signal(SIGPIPE, SIG_IGN);
  // Installed before the outputs are opened, since opening a FIFO can wait for its reader and a
  // signal has to be noticed then too.
  record::catchStopSignals(false);

  r.expectedFrames = kLetterPhaseFrames + kGouraudPhaseFrames + options.keyAfter;
  // Needed before open, which fixes the digits of the PNG names: a run of 10001 frames starts with
  // frame_00000.png.
  request.frames = r.expectedFrames;
  std::string error;
  if (!r.outputs.open(request, error)) {
    // If a signal came in while the outputs were being opened, the failure is reported as an
    // interruption and not as the writer's error.
    if (const int signal = record::stopSignal(); signal != 0) {
      std::fprintf(stderr, "marshook-record: interrupted by %s before the first frame: nothing written\n",
                   record::stopSignalName(signal));
      return record::exitStatusOfStop(signal);
    }
    std::fprintf(stderr, "marshook-record: %s\n", error.c_str());
    return cli::kExitRunFailed;
  }
  // Skipped when a signal has already arrived. That signal is not lost: the run starts, and
  // recordFrame finishes it after the first frame.
  if (record::stopSignal() == 0) record::catchStopSignals(true);
  // The stream must carry frames only.
  if (r.outputs.writesStandardOutput()) platform::setConsole(stderr);

  r.progress = isatty(STDERR_FILENO) != 0;

  // It holds a whole frame; kept off the stack.
  static platform::HeadlessBackend backend;
  // The same sum as r.expectedFrames. The progress total and the width of the PNG numbers count on
  // the run ending once this key is waiting.
  backend.keyAfterFrames(kLetterPhaseFrames + kGouraudPhaseFrames + options.keyAfter);
  backend.onPresent([](const uint8_t* frame, const platform::Dac& dac, int64_t index) {
    recordFrame(r, frame, dac, index);
  });
  // The back end has to be in place before runProgram, and being static it outlives every use of
  // this pointer.
  platform::setBackend(&backend);

  // Plays the whole demonstration, with each frame passing through recordFrame. It returns here
  // only if no output failed and no stop was seen after a frame.
  runProgram(options.run);
  // A signal that came after the last frame's test is still noticed in finish, which then reports
  // the interruption with all files complete.
  return finish(r);
}
