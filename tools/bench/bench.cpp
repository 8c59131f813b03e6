// marshook-bench: a timedemo. Plays the demo's three phases headless, without
// presenting, each many times, and reports the milliseconds per frame of each
// phase next to those of endFrame's block operations alone.

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/frame_cycle.h"
#include "cli/data_folder.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "display/display.h"
#include "geometry/worker_pool.h"
#include "open/open_model.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "timedemo.h"

namespace {

using namespace marshook;
using Clock = std::chrono::steady_clock;

// A default run aims at this much measuring, spread over the repeats.
constexpr double kTargetSeconds = 2.0;
// At least three plays, so the median and the spread mean something even when one round takes
// long.
constexpr int kMinRepeats = 3;
// Bounds both --repeat and the computed count, so the count stays well inside an int.
constexpr int kMaxRepeats = 100000;
constexpr int64_t kFloorFrames = 250;

// The defaults and limits quoted here are typed by hand. A change to kTargetSeconds or to the
// ranges in parseOptions has to be repeated in this text.
const std::string kUsage = std::string(
    "usage: marshook-bench [--repeat R] [--phase 1|2|3] [--data DIR] [--model FILE]\n"
    "                      [--frames N] [--threads N] [--json] [--verbose] [--help] [--version]\n"
    "\n"
    "Plays the demo's phases headless, nothing shown, and prints per phase the\n"
    "frames, the milliseconds per frame (median, minimum, maximum over the\n"
    "repeats), the frames per second and the ratio to the floor: endFrame's three\n"
    "block operations alone, which every frame pays. Then the peak memory.\n"
    "\n"
    "  --repeat R    play every phase R times (default: enough for about 2 s)\n"
    "  --phase N     only phase N (1 letters, 2 Gouraud, 3 normals); the floor always runs\n"
    "  --data DIR    where the demo's models and palettes are; by default found as the\n"
    "                player finds them (see marshook --help)\n"
    "  --model FILE  the model phases 2 and 3 spin (default: DIR/tour.3d1); a mesh\n"
    "                in another format than .3d1 is imported first, as the player does\n"
    "  --frames N    frames of phases 2 and 3 (default 250 each; fewer for a big model)\n"
    "  --threads N   threads that draw the smooth phases' frames, or auto (default 1)\n"
    "  --json        the same figures as one JSON object\n"
    "  --verbose     say which folder the data comes from\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n") + cli::kToolExitStatusHelp;

// What the command line asked for. Zero can mean "not given" for the counts because parseOptions
// accepts nothing below 1, and empty strings play the same part for the two paths.
struct Options {
  int repeats = 0;  // 0: choose from a first, untimed round
  int phase = 0;    // 0: all three
  int frames = 0;   // 0: the demo's 250 per smooth phase
  int threads = 1;
  std::string dataDir;
  std::string model;
  bool json = false;
  bool verbose = false;
};

// Ties each row of the option table to its case in parseOptions. A new option needs an entry here,
// a row and a case.
enum OptionId { kRepeat, kPhase, kData, kModel, kFrames, kThreads, kJson, kVerbose };

// Fills Options through a callback that gets the id and the raw text of each option. Numbers pass
// through the range checks of CommandLine, while paths are taken as typed and resolved later in
// main.
Options parseOptions(int argc, char** argv) {
  const cli::CommandLine line("marshook-bench", kUsage);
  Options options;
  const auto operands = line.parse(
      argc, argv,
      {{"repeat", "R", kRepeat},
       {"phase", "N", kPhase},
       {"data", "DIR", kData},
       {"model", "FILE", kModel},
       {"frames", "N", kFrames},
       {"threads", "N", kThreads},
       {"json", nullptr, kJson},
       {"verbose", nullptr, kVerbose}},
      [&](int id, const char* value) {
        switch (id) {
          case kRepeat: options.repeats = static_cast<int>(line.integer("repeat", value, 1, kMaxRepeats)); break;
          case kPhase: options.phase = static_cast<int>(line.integer("phase", value, 1, 3)); break;
          case kData: options.dataDir = value; break;
          case kModel: options.model = value; break;
          // The default is also the ceiling, so --frames can only shorten the smooth phases.
          case kFrames: options.frames = static_cast<int>(line.integer("frames", value, 1, 250)); break;
          case kThreads:
            // This can also yield kAutoFrameThreads, which both reports print as a word instead of
            // a number.
            options.threads = line.threads(value, kMaxFrameThreads);
            break;
          case kJson: options.json = true; break;
          case kVerbose: options.verbose = true; break;
          default: break;
        }
      });
  if (!operands.empty()) line.fail("unexpected argument '" + operands.front() + "'");
  return options;
}

// One measured line: a phase, or the floor.
struct Series {
  Series(std::string title, int phase) : title(std::move(title)), phase(phase) {}

  std::string title;
  int phase;  // 0 for the floor
  // Set anew by every playOnce. It is the divisor that turns a play's seconds into milliseconds
  // per frame.
  int64_t frames = 0;
  std::vector<double> msPerFrame;  // one entry per repeat
  // In milliseconds per frame, and zero until summarise has run.
  double median = 0, minimum = 0, maximum = 0;
};

// Sorts a copy, so msPerFrame keeps the order of playing. An even count averages the two middle
// values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5, while 4, 1, 3 gives 3. There must be at
// least one entry, which main ensures by playing at least one repeat.
void summarise(Series& series) {
  std::vector<double> sorted = series.msPerFrame;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  series.median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  series.minimum = sorted.front();
  series.maximum = sorted.back();
}

// Plays one series once; returns the seconds it took. Palettes are loaded
// before the clock starts, as the demo loads them before a phase.
double playOnce(bench::Scene& scene, Series& series, const std::string& dataDir,
                int64_t smoothFrames) {
  // Phases count from 1 and the palette table from 0. The floor is phase 0 and has no palette of
  // its own, so it must not index the table.
  if (series.phase != 0) {
    display->loadPalette((dataDir + "/" + bench::kPhasePalettes[series.phase - 1]).c_str());
  }
  // A steady clock, so that an adjustment of the system time during a play can't distort the
  // figure.
  const Clock::time_point start = Clock::now();
  // Holds for the floor alone; the other cases replace it with the count the phase reports.
  int64_t frames = kFloorFrames;
  switch (series.phase) {
    case 0: bench::playFrameFloor(kFloorFrames); break;
    case 1: frames = bench::playLetterPhase(scene); break;
    case 2: frames = bench::playGouraudPhase(scene, smoothFrames); break;
    default: frames = bench::playNormalPhase(scene, smoothFrames); break;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  series.frames = frames;
  return seconds;
}

// The most memory this program has held. getrusage's ru_maxrss outlives
// exec on Linux, so under a large launcher (a script, a shell that forked
// itself) it reports the launcher's size; the kernel's high-water mark of
// this address space, VmHWM, is what this program itself held.
long peakResidentKib() {
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    // Stays -1 if no VmHWM line is found, which leads to the getrusage fallback below.
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    if (kib >= 0) return kib;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The cast in the next test matters where char is signed: a UTF-8 byte would be negative
      // there and pass for a control character.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Room for the six characters of an escape and the terminating zero.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Leaves the object open on purpose, so that main can add the phase and name before the closing
// brace. At a median of 0.5 ms the fps figure is 2000.
void printJsonSeries(const Series& s, double floorMedian) {
  std::printf("{\"frames\": %lld, \"ms_median\": %.5f, \"ms_min\": %.5f, \"ms_max\": %.5f, "
              "\"fps\": %.1f, \"floor_ratio\": %.3f",
              static_cast<long long>(s.frames), s.median, s.minimum, s.maximum,
              1000.0 / s.median, s.median / floorMedian);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  // Keeps the name as the user typed it for the titles, since options.model may be replaced by the
  // path of an imported file.
  std::string modelShown = options.model;
  if (!options.model.empty()) {
    open::OpenOptions how;
    how.program = "marshook-bench";
    const open::ModelFile file = open::modelFileFor(options.model, how);
    if (file.status != open::OpenStatus::Opened) return open::exitStatusOf(file.status);
    options.model = file.path;
  }
  cli::DataSearch search;
  search.dataOption = options.dataDir;
  const cli::DataFolder data = cli::findDataFolder(search);
  if (data.source == cli::DataFolder::Source::None) {
    // The figures of an empty scene would mean nothing.
    std::fprintf(stderr, "marshook-bench: found none of the demo's models and palettes in %s (see --data)\n",
                 data.path.c_str());
    return cli::kExitRunFailed;
  }
  if (options.verbose) std::fprintf(stderr, "marshook-bench: models and palettes from %s\n", data.path.c_str());
  // File names are appended after a slash, so the current folder has to be written as a dot to
  // stay relative.
  options.dataDir = data.source == cli::DataFolder::Source::CurrentFolder ? "." : data.path;
  if (options.model.empty()) options.model = options.dataDir + "/" + bench::kSpinnerFile;

  // The mode message would only clutter the figures.
  std::FILE* console = std::tmpfile();
  // Without a temporary file the console is left as it is; the run goes on and only the output is
  // less tidy.
  if (console != nullptr) platform::setConsole(console);
  platform::HeadlessBackend backend;  // no present handler: nothing is shown
  platform::setBackend(&backend);
  display = new Display;

  setFrameThreads(options.threads);
  const int64_t smoothFrames = options.frames > 0 ? options.frames : bench::kNormalPhaseFrames;
  static bench::Scene scene;
  // Only what the chosen phases draw is loaded, so --phase 1 runs without the spinner and phases 2
  // and 3 without the letters. The floor needs neither.
  const bool letters = options.phase == 0 || options.phase == 1;
  const bool spinner = options.phase != 1;
  if (letters && !bench::loadLetters(scene, options.dataDir)) return 1;
  if (spinner && !bench::loadSpinner(scene, options.model)) return 1;

  std::vector<Series> series;
  // The floor must stay first: the ratios take series.front() as their base and the JSON phase
  // list starts at index 1.
  series.emplace_back("endFrame blocks", 0);
  if (modelShown.empty()) modelShown = options.model;
  const char* modelName = modelShown.c_str();
  // Titles show the file name without its folders. The pointer reaches into modelShown, which must
  // not change while it is in use.
  if (const char* slash = std::strrchr(modelName, '/')) modelName = slash + 1;
  if (options.phase == 0 || options.phase == 1) series.emplace_back("letters, flat", 1);
  if (options.phase == 0 || options.phase == 2) {
    series.emplace_back(std::string(modelName) + ", Gouraud", 2);
  }
  if (options.phase == 0 || options.phase == 3) {
    series.emplace_back(std::string(modelName) + ", normals", 3);
  }

  // A first round warms the caches and, unless told, sizes the repeats.
  double roundSeconds = 0;
  // Played even when --repeat is given. Its times only feed roundSeconds and never enter
  // msPerFrame, so the cold start stays out of the figures.
  for (Series& s : series) roundSeconds += playOnce(scene, s, options.dataDir, smoothFrames);
  int repeats = options.repeats;
  if (repeats == 0) {
    // A round of 0.3 s gives 2 / 0.3, rounded up to 7 repeats; one of 1.5 s gives 2, which the
    // clamp raises to 3. The lower bound on the divisor avoids a division by zero.
    const double wanted = std::ceil(kTargetSeconds / std::max(roundSeconds, 1e-6));
    repeats = static_cast<int>(std::clamp(wanted, double{kMinRepeats}, double{kMaxRepeats}));
  }
  // Reserved up front so that no vector grows between the timed plays.
  for (Series& s : series) s.msPerFrame.reserve(repeats);

  // Interleaved, so that a slow spell of the machine spreads over all lines.
  for (int r = 0; r < repeats; ++r) {
    for (Series& s : series) {
      const double seconds = playOnce(scene, s, options.dataDir, smoothFrames);
      // For example, 250 frames in 0.5 s are 2 ms per frame.
      s.msPerFrame.push_back(1000.0 * seconds / static_cast<double>(s.frames));
    }
  }
  for (Series& s : series) summarise(s);

  const long peakKib = peakResidentKib();

  // The display goes while its back end is still set. The back end is a local of main and is
  // detached before it ends, and the console file is closed only once the platform no longer holds
  // it.
  delete display;
  display = nullptr;
  platform::setBackend(nullptr);
  platform::setConsole(nullptr);
  if (console != nullptr) std::fclose(console);

  const double floorMedian = series.front().median;
  if (options.json) {
    // A JSON string for auto but a bare number otherwise, so a reader of the report has to accept
    // both.
    const std::string threads =
        options.threads == kAutoFrameThreads ? "\"auto\"" : std::to_string(options.threads);
    std::printf("{\"repeats\": %d, \"threads\": %s, \"data\": %s, \"model\": %s, \"floor\": ",
                repeats, threads.c_str(), jsonString(options.dataDir).c_str(),
                jsonString(options.model).c_str());
    // Printed without its closing brace, which the next printf supplies.
    printJsonSeries(series.front(), floorMedian);
    std::printf("}, \"phases\": [");
    for (size_t i = 1; i < series.size(); ++i) {
      std::printf(i > 1 ? ", " : "");
      printJsonSeries(series[i], floorMedian);
      // Completes the object that printJsonSeries left open.
      std::printf(", \"phase\": %d, \"name\": %s}", series[i].phase,
                  jsonString(series[i].title).c_str());
    }
    std::printf("], \"peak_rss_kib\": %ld}\n", peakKib);
    return cli::finishStandardOutput("marshook-bench", cli::kExitOk);
  }

  const std::string threads = options.threads == kAutoFrameThreads
                                  ? std::string("auto threads")
                                  : std::to_string(options.threads) +
                                        (options.threads == 1 ? " thread" : " threads");
  std::printf("marshook-bench: %d repeats, %s, models from %s, phases 2 and 3 spin %s\n\n",
              repeats, threads.c_str(), options.dataDir.c_str(), options.model.c_str());
  // The column widths match those of the row format below; change both together.
  std::printf("%-7s %-22s %6s %10s %9s %9s %9s %9s\n", "", "", "frames", "ms/frame", "min",
              "max", "fps", "x floor");
  for (const Series& s : series) {
    const std::string label = s.phase == 0 ? "floor" : "phase " + std::to_string(s.phase);
    std::printf("%-7s %-22s %6lld %10.4f %9.4f %9.4f %9.0f %9.2f\n", label.c_str(),
                s.title.c_str(), static_cast<long long>(s.frames), s.median, s.minimum,
                s.maximum, 1000.0 / s.median, s.median / floorMedian);
  }
  std::printf("\npeak memory %.2f MiB (%ld KiB)\n", static_cast<double>(peakKib) / 1024.0,
              peakKib);
  return cli::finishStandardOutput("marshook-bench", cli::kExitOk);
}
