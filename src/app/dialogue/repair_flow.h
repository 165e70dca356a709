#pragma once

#include <optional>
#include <string>

#include "app/diagnostics/run_diagnostics.h"
#include "app/dialogue/prompt_answers.h"
#include "app/pass/notes_pass.h"
#include "app/pass/run_mode.h"
#include "app/user_files/user_files.h"
#include "runtime/console/console.h"
#include "runtime/failuretrap/failure_trap.h"
#include "runtime/failuretrap/host_system.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

// The program's own flow: the banner, the directory prompt and the notes-file check as numbered
// steps that jump to each other by line number, the repair pass at line 120, and the trap
// handler at line 400. The flow never returns: every way out is one of the trap's ends. The
// banner's key and the prompt's first answer come from `answers`.
class RepairFlow {
 public:
  RepairFlow(Console& console, FailureTrap& trap, RecordFiles& files, HostSystem& system,
             RunMode mode, RunDiagnostics& diagnostics, UserFiles userFiles,
             PromptAnswers& answers);

  [[noreturn]] void run();

  struct Step {
    int line;
    int (RepairFlow::*run)();
  };

 private:
  int runStep(int line);
  // The cause of the run's end, as far as the failure or the console's end at the line tells it.
  void noteFailure(std::uint16_t number);
  void noteConsoleEnd(const ConsoleEnd& end, int line);
  int banner();
  int line5();
  int line10();
  int line20();
  int line30();
  int line40();
  int line50();
  void keepNotesFileToProgram();
  int line70();
  int line80();
  int line90();
  int line100();
  int line110();
  int line120();
  int line400();
  void noteNotesMiss();

  static const Step kSteps[];

  Console& console_;
  FailureTrap& trap_;
  RecordFiles& files_;
  HostSystem& system_;
  const RunMode mode_;
  RunDiagnostics& diagnostics_;
  const UserFiles userFiles_;
  PromptAnswers& answers_;

  std::string dataDirectory_;
  std::string notesFileName_;
  std::string lastKey_;
  // The file operation of the failure the handler takes next, if it came from one.
  std::optional<FailedFileOperation> failedOperation_;
};

}  // namespace morvanel
