#pragma once

namespace morvanel {

// An end of the run that the console meets but does not carry out itself: the operation throws
// it, and the program's flow hands it to the failure trap, which ends the run.
struct ConsoleEnd {
  enum class Kind {
    // Ctrl-C or Ctrl-Break while readLine edits a line. The print position already stands at
    // the end of the typed text and the type-ahead is discarded.
    kBreak,
    // pollKey found a redirected standard input used up.
    kInputUsedUp,
  };
  Kind kind;
};

}  // namespace morvanel
