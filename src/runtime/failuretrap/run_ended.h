#pragma once

#include "runtime/failuretrap/exit_code.h"

namespace morvanel {

// Thrown by the trap's ends once the closing sequence is over. Only runProgram catches it and
// returns its exit code; nothing else may swallow it.
struct RunEnded {
  ExitCode code;
};

}  // namespace morvanel
