#pragma once

namespace morvanel {

// How a run ends, as the calling shell sees it.
enum class ExitCode : int {
  kDone = 0,              // the job is done, or the user chose to quit
  kFatal = 1,             // a fatal report, a start-up failure, a redirected input used up,
                          // or a run that would end with kDone or kRepairsPending whose output
                          // could not be written
  kRefusedArguments = 2,  // the command line held something the program does not take
  kRepairsPending = 4,    // a dry run found notes that a repair would change
  kBreak = 130            // Ctrl-C or Ctrl-Break at a line prompt
};

}  // namespace morvanel
