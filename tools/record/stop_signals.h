#pragma once

// How the recorder is stopped from outside: SIGINT (Ctrl+C), SIGTERM
// (kill, timeout) and SIGHUP (a closed terminal) each stop the run at the
// frame it is on, and every output is finished with the frames so far.
// Signals within a second of the first are the same request (timeout sends
// SIGTERM to the program and then to its group; a double Ctrl+C) and leave
// the finish alone. One after that ends the program at once, its
// temporaries removed: the way out of a finish stuck on a pipe that no
// longer reads. SIGQUIT keeps its default.

namespace marshook::record {

// `restartCalls`: a write caught by the signal carries on where it was;
// without, a wait (a FIFO's open, for its reader) is broken into. A signal
// the program was started ignoring (nohup) stays ignored.
void catchStopSignals(bool restartCalls);

// The first stop signal, or 0.
int stopSignal();

// "Ctrl+C", "SIGTERM" or "SIGHUP".
const char* stopSignalName(int signal);

// 128 + the signal, as a shell reports a program it ended: 130, 143, 129.
int exitStatusOfStop(int signal);

}  // namespace marshook::record
