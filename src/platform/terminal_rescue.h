#pragma once

#include <termios.h>

namespace morvanel {

// The last way to give the terminal back: if the process dies of a fault or an abort (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT), a handler puts the saved keyboard settings back and shows
// the cursor, using only async-signal-safe calls, before the signal takes its earlier course.
// Every orderly end restores the terminal itself and disarms the rescue.

// The keyboard's settings to put back on `fd`.
void armInputRescue(int fd, const termios& saved);
void disarmInputRescue();
// The screen on `fd` has been drawn on: colours, cursor and autowrap to put back.
void armOutputRescue(int fd);
void disarmOutputRescue();

}  // namespace morvanel
