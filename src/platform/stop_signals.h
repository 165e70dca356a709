#pragma once

namespace morvanel {

// The signals by which the host asks the program to stop, and the one by which it reports a new
// terminal size. Their handlers only note the signal and wake the waits (through a pipe that
// wakeDescriptor reads from); the program acts on the note between its steps, so a stop never
// lands inside a record operation, and the terminal is given back before the process ends.
//
// Stop signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT (with the terminal in raw mode, Ctrl-C and
// Ctrl-\ are keys, so these come from outside). SIGPIPE is ignored: a write to a closed pipe
// or terminal fails with EPIPE instead, and the writer asks for the stop itself. SIGWINCH and
// SIGCONT note that the terminal must be drawn afresh (after SIGCONT also set up afresh); a
// continue is also noted for the lease watch (lease_watch.h).
void installStopSignals();

// The first stop asked for, by a signal or by requestStop; 0 while none is.
int pendingStopSignal();
// Throws StopRequested with the pending stop's signal, if there is one.
void throwIfStopRequested();
// Asks for a stop as if the signal had come (e.g. SIGHUP when the terminal has gone away).
void requestStop(int signalNumber);

// Whether the terminal was resized or the program continued since the last call.
bool takeTerminalChange();
// Whether the program was continued after a stop (SIGCONT) since the last call.
bool takeContinued();

// The read end of the pipe that the handlers write to: poll it beside the input to wake for
// a signal. -1 before installStopSignals.
int wakeDescriptor();
// Empties that pipe after a wake.
void drainWakes();

// Ends the process by the signal, as the default action would have: the calling shell sees
// 128 + the signal's number.
[[noreturn]] void endBySignal(int signalNumber);

}  // namespace morvanel
