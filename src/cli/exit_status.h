#pragma once

// The exit statuses of the player and the recorder; the other tools use the
// first three.

#include <string>

namespace marshook::cli {

constexpr int kExitOk = 0;            // played with all its files
constexpr int kExitRunFailed = 1;     // the run could not be made: no window, an output not written
constexpr int kExitUsage = 2;         // a bad command line
constexpr int kExitLoadFailed = 3;    // played, but a model or palette did not load
constexpr int kExitInterrupted = 130; // ended by Ctrl+C (128 + SIGINT, as a shell reports it)
constexpr int kExitHangUp = 129;      // the recorder ended by SIGHUP (128 + SIGHUP)
constexpr int kExitTerminated = 143;  // the recorder ended by SIGTERM (128 + SIGTERM)

// The status a run that played ends with: `status` as it is, except that a
// run which played (0) becomes 3 where a model or palette did not load.
// Fits platform::setExitStatusHook, for a run closed early.
int exitStatusOfRun(int status);

// Flushes standard output. Where that fails (a pipe whose reader has gone,
// a full disk), one line on stderr and kExitRunFailed; `status` otherwise.
// SIGPIPE is ignored from the first call of CommandLine::parse on, so that a
// closed pipe is reported rather than ending the program unseen.
int finishStandardOutput(const char* program, int status);

// For a summary line: "; 1 file failed to load", "; 2 files ...", or ""
// when every file loaded.
std::string loadFailureNote();

// The table as --help shows it, the same in every program that plays the demo.
constexpr const char* kExitStatusHelp =
    "Exit status:\n"
    "  0    played with all its files\n"
    "  1    the run could not be made (no window, an output that cannot be written,\n"
    "       a mesh that cannot be imported, a model the viewer or a still cannot read)\n"
    "  2    bad command line\n"
    "  3    played, but a model or palette file could not be loaded\n"
    "  129  ended by SIGHUP (a closed terminal)\n"
    "  130  ended by Ctrl+C (SIGINT)\n"
    "  143  ended by SIGTERM\n";

// For the tools that do not play the demo.
constexpr const char* kToolExitStatusHelp =
    "Exit status:\n"
    "  0    done\n"
    "  1    the work could not be done (a file could not be read or written)\n"
    "  2    bad command line\n";

}  // namespace marshook::cli
