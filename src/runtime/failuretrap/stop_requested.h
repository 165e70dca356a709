#pragma once

namespace morvanel {

// Thrown when the host asks the program to stop (a termination or hang-up signal). Nothing in
// the flow or the trap catches it: the open files are closed as runProgram unwinds, then main
// gives the terminal back and ends the process by the same signal.
struct StopRequested {
  int signalNumber;
};

}  // namespace morvanel
