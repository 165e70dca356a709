#pragma once

#include "runtime/failuretrap/exit_code.h"

namespace morvanel {

// The ends of a run that the console itself can bring about. The failure trap implements them;
// each runs the closing sequence and never returns (it throws RunEnded).
class RunEnds {
 public:
  virtual ~RunEnds() = default;
  // The orderly end: pollKey found a redirected standard input used up.
  [[noreturn]] virtual void endProgram(ExitCode code) = 0;
  // Ctrl-C or Ctrl-Break while readLine edits a line. The console has already put the print
  // position at the end of the typed text and discarded the type-ahead.
  [[noreturn]] virtual void breakEnd() = 0;
};

}  // namespace morvanel
