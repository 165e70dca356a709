/*
 * Sets up the console, failure trap and record files for one run, hands them to the flow, and
 * turns the RunEnded exception that ends it into the exit code. The shorter overloads supply the
 * arguments left out and forward to the full one. Settling the user's files is a separate step for
 * after the run, as it depends on how far the run got.
 */
#include "app/program.h"

#include "app/dialogue/repair_flow.h"
#include "app/list_file/list_file.h"
#include "runtime/console/console.h"
#include "runtime/failuretrap/failure_trap.h"
#include "runtime/failuretrap/run_ended.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& hostFiles, RunMode mode,
                    RunDiagnostics& diagnostics, UserFiles userFiles, PromptAnswers& answers) {
  Console console(terminal);
  FailureTrap trap(console, system);
  // Declared after the console and the trap, so that on a stop request the files are closed
  // first, as the unwinding leaves this scope.
  RecordFiles files(hostFiles);
  diagnostics.setCheckOnly(mode == RunMode::kDryRun);
  // The closer holds references to files and diagnostics, and must be set before the start-up
  // checks, which may already end the run through the trap.
  trap.setFileCloser([&files, &diagnostics] {
    try {
      files.closeAll();
    } catch (const Failure& failure) {
      // The failure is noted here, with the file operation that failed, and then thrown on, so
      // that whoever asked for the closing still sees it.
      diagnostics.noteClosingFailure(failure.number, files.takeFailedOperation());
      throw;
    }
  });
  // Only RunEnded is caught: a stop request passes through to the caller, destroying the locals on
  // its way.
  try {
    trap.startUpChecks();
    RepairFlow(console, trap, files, system, mode, diagnostics, userFiles, answers).run();
  } catch (const RunEnded& end) {
    return end.code;
  }
}

ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& files, RunMode mode,
                    RunDiagnostics& diagnostics, UserFiles userFiles) {
  TypedAnswers typed;
  return runProgram(terminal, system, files, mode, diagnostics, userFiles, typed);
}

ExitCode runProgram(TerminalPort& terminal, HostSystem& system, HostFiles& files, RunMode mode) {
  // These diagnostics are dropped on return, along with anything the run noted in them.
  RunDiagnostics diagnostics;
  return runProgram(terminal, system, files, mode, diagnostics);
}

void settleUserFiles(const UserFiles& userFiles, RunDiagnostics& diagnostics) {
  UndoJournal* const journal = userFiles.journal;
  // A complete journal is kept, since it is what can undo the repair; only an unfinished one is
  // discarded.
  if (journal != nullptr && !journal->isComplete()) {
    if (std::optional<std::string> left = journal->discard()) {
      diagnostics.noteUndoFileLeft(std::move(*left));
    }
  }
  // Each file is settled on its own: a null pointer skips just that file, and a line is noted only
  // when settle() returns one.
  if (userFiles.brokenNotes != nullptr) {
    if (std::optional<std::string> line = userFiles.brokenNotes->settle()) {
      diagnostics.noteBrokenNotesFileLine(std::move(*line));
    }
  }
  if (userFiles.list != nullptr) {
    if (std::optional<std::string> line = userFiles.list->settle()) {
      diagnostics.noteListFileLine(std::move(*line));
    }
  }
}

}  // namespace morvanel
