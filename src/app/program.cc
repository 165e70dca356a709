#include "app/program.h"

#include "app/repair_flow.h"
#include "runtime/console/console.h"
#include "runtime/failuretrap/failure_trap.h"
#include "runtime/failuretrap/run_ended.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& hostFiles, RunMode mode,
                    UndoJournal* journal) {
  Console console(terminal);
  FailureTrap trap(console, system);
  // Declared after the console and the trap, so that on a stop request the files are closed
  // first, as the unwinding leaves this scope.
  RecordFiles files(hostFiles);
  trap.setFileCloser([&files] { files.closeAll(); });
  try {
    trap.startUpChecks();
    RepairFlow(console, trap, files, system, mode, journal).run();
  } catch (const RunEnded& end) {
    return end.code;
  }
}

}  // namespace morvanel
