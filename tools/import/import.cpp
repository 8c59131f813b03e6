// marshook-import IN OUT.3d1: any mesh that assimp reads, or a .3d1 file,
// to a model that the smooth phases draw within their hard limits.

#include <fcntl.h>

#include <csignal>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "import/fit.h"
#include "media/output_check.h"
#include "media/output_file.h"
#include "import/read_scene.h"

namespace {

using namespace marshook;
using namespace marshook::import;

// The numbers quoted here are only text. The 0 to 180 range of --crease is enforced in
// parseOptions, so the two have to change together. The upper bound of 1,000,000 on --triangles is
// set there as well and is not mentioned in this text.
const char kUsage[] =
    "usage: marshook-import IN OUT.3d1|- [--triangles N] [--merge] [--crease DEGREES] [--up AXIS] [--report]\n"
    "\n"
    "Reads a mesh in any format that assimp reads (OBJ, STL, PLY, glTF/GLB, FBX,\n"
    "3DS, COLLADA, ...) or a .3d1 model, and writes a .3d1 model that the demo's\n"
    "smooth phases draw well: triangles only, welded, closed shells wound\n"
    "outward, turned so that the file's up is the demo's screen up, centred and\n"
    "scaled into radius 160. Candidates are made by edge collapses that keep faces\n"
    "round and, where those do not pass, through a level set that remeshes thin\n"
    "parts, many parts and open shells as one closed surface; each is measured\n"
    "against the smooth fills' hard limits and the source's outline, and the best\n"
    "that passes is written. One line per change on stdout (on stderr when OUT\n"
    "is -: the model goes to standard output); warnings on stderr where the\n"
    "model misses the demo's own margins. OUT is written beside its name and\n"
    "renamed into place when whole; it may not be IN, nor a file you could not\n"
    "overwrite.\n"
    "\n"
    "assimp reads the file in a child process, stopped at 2 GB of memory, 30 s of\n"
    "CPU time, 30 s on the clock (less any time a busy machine keeps it waiting)\n"
    "or 64 MB of stack, with no file of the importer's open; only positions and\n"
    "faces come back, every count checked. A file that crashes, hangs or floods\n"
    "the reader costs one line and writes nothing:\n"
    "\"IN: the mesh reader crashed (segmentation fault); nothing written\", or\n"
    "\"gave up after 30 s\", or \"ran out of memory (2 GB)\". A scene that would\n"
    "expand to more than 10,000,000 triangles (one mesh placed many times) is\n"
    "fitted from its placements as they are; nodes nested deeper than 1,000\n"
    "levels are skipped. A line says so for each.\n"
    "\n"
    "  --triangles N     the passing count nearest N triangles (default: as many as\n"
    "                    keep the outline and pass the hard limits)\n"
    "  --merge           one object in all (default: one object per mesh)\n"
    "  --crease DEGREES  keep vertices apart where faces meet at more than this\n"
    "                    many degrees (0 to 180), for hard edges (default: weld\n"
    "                    everything, or 60 or 25 degrees where only that passes)\n"
    "  --up AXIS         the file's up: +x, -x, +y, -y, +z or -z (default: what the\n"
    "                    file declares; +y for glTF, OBJ and the other formats\n"
    "                    the reader hands over y-up; +z for STL, PLY, OFF and .3d1)\n"
    "  --report          the table of the model's measures against the limits (also\n"
    "                    when no candidate passes: the nearest one's)\n"
    "  --help            this text\n"
    "  --version         the version\n"
    "\n"
    "Example: marshook-import samples/knot.obj knot.3d1 && marshook --model knot.3d1\n"
    "\n"
    "Environment:\n"
    "  MARSHOOK_IMPORT_TIME_LIMIT    seconds the reader may take, below 30\n"
    "  MARSHOOK_IMPORT_MEMORY_LIMIT  megabytes the reader may hold, 64 to 2047\n"
    "  MARSHOOK_IMPORT_EXPAND_LIMIT  triangles of an instanced scene copied one by\n"
    "                                one, below 10,000,000\n"
    "\n"
    "Exit status:\n"
    "  0    written\n"
    "  1    not written: the input cannot be read (or its reader crashed, hung or\n"
    "       ran out of memory) or holds nothing to draw (no faces), no candidate\n"
    "       passes the hard limits, or the output cannot be written; the line says\n"
    "       what to try\n"
    "  2    bad command line\n";

// Filled once by parseOptions and const from then on. fit.up counts only when upGiven is set;
// otherwise main works the axis out after the scene has been read, in a copy of fit.
struct Options {
  std::string input;
  std::string output;
  FitOptions fit;
  // Needed because fit.up holds some axis whether or not the user named one, so its value alone
  // cannot tell an explicit --up from a missing one.
  bool upGiven = false;
  bool report = false;
};

// Each id ties a row of the option table in parseOptions to its case in the switch there. A new
// option needs all three, since an id without a case falls into the default and is silently
// ignored.
enum OptionId { kTriangles, kMerge, kCrease, kUp, kReport };

// "+y" and the like; false for anything else.
bool parseUp(const std::string& text, UpAxis& up) {
  // The size is tested first, so both characters exist when they are read. The range test works
  // because x, y and z are adjacent character codes; "+Y", "y" and "+yy" are all refused, and up
  // is left untouched.
  if (text.size() != 2 || (text[0] != '+' && text[0] != '-') || text[1] < 'x' || text[1] > 'z') return false;
  up.sign = text[0] == '-' ? -1 : 1;
  // The letter becomes an index from 0 to 2: "-y" gives sign -1 and axis 'y' - 'x' = 1.
  up.axis = text[1] - 'x';
  return true;
}

// The up of a file that declares none: +z where the formats' writers
// usually mean it, else +y, the axis the reader hands scenes over with.
UpAxis defaultUp(const std::string& path, const Scene& scene) {
  // An up that the file itself declares wins over anything its extension suggests.
  if (scene.hasDeclaredUp) return scene.declaredUp;
  // Keeps the dot, so "knot.OBJ" gives ".OBJ". Without a dot, substr starts at the very end of the
  // path and gives an empty string instead of throwing.
  std::string extension = path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.'));
  // The cast to unsigned char matters: plain char may be signed, and tolower is undefined for
  // negative values other than EOF, which bytes of a non-ASCII name could produce.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  UpAxis up;
  // Only the axis changes; the sign stays as UpAxis sets it. "part.STL" is lowered to ".stl" and
  // keeps the default axis, "knot.obj" read through assimp gets axis 1, and a scene of any other
  // format keeps the default whatever its extension.
  if (scene.format == "assimp" && extension != ".stl" && extension != ".ply" && extension != ".off") up.axis = 1;
  return up;
}

Options parseOptions(int argc, char** argv) {
  const cli::CommandLine line("marshook-import", kUsage);
  Options options;
  // The options are stored through the callback while parse runs, and the operands come back as
  // its result. The callback holds options by reference, so options has to be declared before this
  // call.
  const auto operands = line.parse(argc, argv,
                                   {{"triangles", "N", kTriangles},
                                    {"merge", nullptr, kMerge},
                                    {"crease", "DEGREES", kCrease},
                                    {"up", "AXIS", kUp},
                                    {"report", nullptr, kReport}},
                                   [&](int id, const char* value) {
                                     switch (id) {
                                       case kTriangles:
                                         options.fit.triangles = line.integer("triangles", value, 1, 1'000'000);
                                         break;
                                       case kMerge: options.fit.merge = true; break;
                                       case kCrease:
                                         // Read as an integer, so only whole degrees are accepted,
                                         // then widened to the double that the fit takes.
                                         options.fit.creaseDegrees = static_cast<double>(
                                             line.integer("crease", value, 0, 180));
                                         break;
                                       case kUp:
                                         if (!parseUp(value, options.fit.up)) {
                                           line.fail(std::string("--up: expected +x, -x, +y, -y, +z or -z, got '") +
                                                     value + "'");
                                         }
                                         options.upGiven = true;
                                         break;
                                       case kReport: options.report = true; break;
                                       default: break;
                                     }
                                   });
  // The two operands are indexed below with no further check, so this relies on fail not
  // returning.
  if (operands.size() != 2) {
    line.fail("expected an input and an output file, got " + std::to_string(operands.size()));
  }
  options.input = operands[0];
  options.output = operands[1];
  return options;
}

// Through the recorder's output file: written beside the final name and
// renamed into place when complete, so that a failed run leaves no file
// that looks whole; a device or a FIFO is written as it is, never replaced
// by a file, and a link's target is what gets replaced.
bool writeModel(const std::string& path, const std::string& text, std::string& error) {
  // A reader that has gone (| head) is one line and status 1, not SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  media::OutputFile out;
  // The chain stops at the first step that fails, so the reason reported belongs to that step.
  // commit comes last because it puts the output in place, which may happen only after the whole
  // text has been written.
  if (!out.open(path) || !out.write(text.data(), text.size()) || !out.commit()) {
    error = "cannot write: " + out.reason();
    return false;
  }
  return true;
}

// Where the change lines and the report go: standard error when the model
// itself goes to standard output.
std::FILE* messages = stdout;

// IN and OUT one file (through links, hard links, or the same name): the
// model would be replaced before it was read whole.
void refuseSameFile(const Options& options) {
  media::OutputCheck check;
  check.addInput(options.input, options.input, AT_FDCWD);
  // The first argument is the name to show and the second the path to check, so a clash on "-" can
  // speak of standard output.
  check.addOutput(options.output == "-" ? "standard output" : options.output, options.output);
  if (const auto clash = check.clash()) {
    std::fprintf(stderr, "marshook-import: %s: nothing written (see marshook-import --help)\n", clash->c_str());
    // Ends the process here, with the status for a bad command line rather than for a failed run,
    // before anything has been read or written.
    std::exit(cli::kExitUsage);
  }
}

// Runs for a written model and also for a failed fit that has measures. The limits in the third
// column are fixed text: nothing is compared here, so a limit changed in the fit must be changed
// here by hand.
void printReport(const FitResult& fit) {
  const ModelMeasures& m = fit.measures;
  std::fprintf(messages, "\n%-44s %12s  %s\n", "measure", "value", "limit");
  auto row = [](const char* name, const std::string& value, const char* limit) {
    std::fprintf(messages, "%-44s %12s  %s\n", name, value.c_str(), limit);
  };
  auto real = [](double v) {
    char text[32];
    // One decimal can hide a near miss: 23.96 prints as 24.0 although it breaks a limit of >= 24.
    // The row of broken hard limits is the one to go by. snprintf cuts off anything longer than
    // the buffer.
    std::snprintf(text, sizeof text, "%.1f", v);
    return std::string(text);
  };
  row("objects", std::to_string(m.objects), "1 (margin)");
  row("vertices", std::to_string(m.vertices), "");
  row("triangles", std::to_string(m.faces), ">= 1500 (margin)");
  row("radius", real(m.radius), "<= 160");
  // outward is asked first, so "inward" means closed but not outward, and "no" means not closed.
  row("closed and outward", m.outward() ? "yes" : (m.closed() ? "inward" : "no"), "yes (margin)");
  row("shortest vertex normal at a drawn corner", real(m.shortestCornerNormal), ">= 16 (hard)");
  row("shortest interpolated normal", real(m.shortestInterpolatedNormal), ">= 24 (hard)");
  row("longest vertex normal at a drawn corner", real(m.longestCornerNormal), "< 1592 (hard)");
  row("shortest and longest drawn face normal", real(m.shortestNormal) + "-" + real(m.longestNormal), "");
  row("widest corner-normal angle (degrees)", real(m.widestCornerAngle), "<= 45 (margin)");
  row("hard limits broken", std::to_string(m.hardBreaks.size()), "0");
}

}  // namespace

// Parses the command line, refuses an output that is the input, reads the scene, reports what was
// found, fits it and writes the result. Each stage that fails returns at once with the run-failed
// status, so the model is written only after a successful read and fit. Progress goes to messages,
// errors and warnings to stderr.
int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  refuseSameFile(options);
  // Has to come before the first line printed to messages; otherwise progress text would be mixed
  // into the model on standard output.
  if (options.output == "-") messages = stderr;

  Scene scene;
  std::string error;
  if (!readScene(options.input, scene, error)) {
    // An empty error: the model loader has said what is wrong, in its own line.
    if (!error.empty()) std::fprintf(stderr, "%s: %s; nothing written\n", options.input.c_str(), error.c_str());
    return cli::kExitRunFailed;
  }
  // An instanced scene is described by its distinct meshes and their placements, not by a triangle
  // total, and is later fitted from those same two lists.
  const bool instanced = !scene.instances.empty();
  if (instanced) {
    std::fprintf(messages, "%s: %s placed %s\n", options.input.c_str(),
                plural(static_cast<int64_t>(scene.instancedMeshes.size()), "mesh", "meshes").c_str(),
                plural(static_cast<int64_t>(scene.instances.size()), "time", "times").c_str());
  } else {
    int64_t triangles = 0;
    for (const Mesh& mesh : scene.meshes) triangles += static_cast<int64_t>(mesh.triangles.size());
    std::fprintf(messages, "%s: %s, %s\n", options.input.c_str(),
                plural(static_cast<int64_t>(scene.meshes.size()), "mesh", "meshes").c_str(),
                plural(triangles, "triangle", "triangles").c_str());
  }
  for (const std::string& note : scene.notes) std::fprintf(messages, "%s\n", note.c_str());
  if (scene.polygons > 0) {
    std::fprintf(messages, "triangulated %s of four corners or more into %s\n",
                plural(scene.polygons, "polygon", "polygons").c_str(),
                plural(scene.fromPolygons, "triangle", "triangles").c_str());
  }
  // Either kind being present prints both counts, so one of them may be zero.
  if (scene.points + scene.lines > 0) {
    std::fprintf(messages, "dropped %s and %s\n", plural(scene.points, "point", "points").c_str(),
                plural(scene.lines, "line", "lines").c_str());
  }

  // A copy, because options is const and the default up axis is known only once the scene has been
  // read.
  FitOptions fitOptions = options.fit;
  if (!options.upGiven) fitOptions.up = defaultUp(options.input, scene);
  const FitResult fit = scene.instances.empty() ? fitMeshes(scene.meshes, fitOptions)
                                                : fitInstances(scene.instancedMeshes, scene.instances, fitOptions);
  for (const std::string& line : fit.changes) std::fprintf(messages, "%s\n", line.c_str());
  if (!fit.ok) {
    // A failed fit may carry no measures at all; the test on faces keeps an empty table from being
    // printed.
    if (options.report && fit.measures.faces > 0) printReport(fit);
    // stdout is buffered when it goes to a file or pipe, while stderr is not. Without the flush,
    // the error could appear ahead of the change lines that led to it when both go to the same
    // place.
    std::fflush(messages);
    std::fprintf(stderr, "%s: %s\n", options.input.c_str(), fit.failure.c_str());
    return cli::kExitRunFailed;
  }
  // The failure is reported under the output's name, whereas read and fit failures carry the
  // input's name.
  if (!writeModel(options.output, modelText(fit.objects), error)) {
    std::fflush(messages);
    std::fprintf(stderr, "%s: %s\n", options.output == "-" ? "standard output" : options.output.c_str(),
                 error.c_str());
    return cli::kExitRunFailed;
  }
  // Printed only after writeModel has succeeded, so this line means the output was committed.
  std::fprintf(messages, "wrote %s: %zu %s, %lld vertices, %lld triangles\n",
               options.output == "-" ? "standard output" : options.output.c_str(), fit.objects.size(),
              fit.objects.size() == 1 ? "object" : "objects", static_cast<long long>(fit.measures.vertices),
              static_cast<long long>(fit.triangles));
  if (options.report) printReport(fit);
  std::fflush(messages);
  // Warnings go to stderr even when messages is stdout, and they leave the exit status alone: a
  // model that misses a margin has still been written.
  for (const std::string& warning : fit.warnings) {
    std::fprintf(stderr, "marshook-import: warning: %s: %s\n", options.output.c_str(), warning.c_str());
  }
  return cli::finishStandardOutput("marshook-import", cli::kExitOk);
}
