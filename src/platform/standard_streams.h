#pragma once

namespace morvanel {

// Gives each standard stream that is closed (a script's `<&-`, `>&-`, `2>&-`) a descriptor that
// refuses that stream's reads or writes as the closed one does, with EBADF: /dev/null opened
// the other way. No file the program opens later can then take the number 0, 1 or 2, and have
// the keys read from it, or the transcript or a line meant for the standard error written
// into it. To be called first thing, before any file is opened.
void holdClosedStandardStreams();

// Whether the standard error is a terminal, on which a line written during the run would stand
// in the run's screen.
bool standardErrorIsTerminal();

}  // namespace morvanel
