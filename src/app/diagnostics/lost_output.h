#pragma once

#include <string>

#include "runtime/failuretrap/exit_code.h"

namespace morvanel {

// A standard output that could not be written: the run still did its job, but what it said
// was lost, so an end that would tell success tells failure instead. Every other end keeps its
// code.
ExitCode exitCodeAfterLostOutput(ExitCode code);

// The one line the standard error gets about it, as other tools word it:
// "morvanel: write error: No space left on device".
std::string writeErrorLine(int error);

}  // namespace morvanel
