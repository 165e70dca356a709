// The arguments are read first: an option ends the program before the terminal is touched.
// Without an option, or with the dry run's, the program runs its dialogue; it reads no
// environment, and its only inputs are then the keyboard (or the redirected standard input) and
// the two data files. With an undo file, the file is created before the terminal is touched,
// and removed again after any end that comes before it is complete.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "app/command_line/command_line.h"
#include "app/diagnostics/lost_output.h"
#include "app/diagnostics/run_diagnostics.h"
#include "app/program.h"
#include "app/undo/undo_journal.h"
#include "app/undo/undo_restore.h"
#include "platform/codepage437.h"
#include "platform/descriptor_io.h"
#include "platform/linux_host_system.h"
#include "platform/posix_host_files.h"
#include "platform/posix_terminal.h"
#include "platform/standard_streams.h"
#include "platform/stop_signals.h"
#include "runtime/failuretrap/stop_requested.h"

namespace morvanel {
namespace {

void reportLostOutput(int outputError) {
  if (outputError != 0) writeFully(STDERR_FILENO, writeErrorLine(outputError));
}

// Once the terminal is given back, the standard error gets, in this order: the broken notes
// chains in RIN order, the cause of a failed end, the undo file an end could not remove, and
// the write error of a lost output.
void reportDiagnostics(const RunDiagnostics& diagnostics, bool withCause) {
  const std::string lines = diagnostics.report(withCause);
  if (!lines.empty()) writeFully(STDERR_FILENO, lines);
}

int exitCode(ExitCode code, int outputError) {
  reportLostOutput(outputError);
  return static_cast<int>(outputError == 0 ? code : exitCodeAfterLostOutput(code));
}

int showText(std::string_view text) {
  return exitCode(ExitCode::kDone, writeFully(STDOUT_FILENO, text));
}

int runDialogue(RunMode mode, PosixHostFiles& files, UndoJournal* journal = nullptr) {
  installStopSignals();
  PosixTerminal terminal;
  LinuxHostSystem system;
  RunDiagnostics diagnostics;
  try {
    const ExitCode code = runProgram(terminal, system, files, mode, diagnostics, journal);
    discardUnlessComplete(journal, diagnostics);
    terminal.restore();
    reportDiagnostics(diagnostics, /*withCause=*/true);
    return exitCode(code, terminal.outputError());
  } catch (const StopRequested& stop) {
    discardUnlessComplete(journal, diagnostics);
    terminal.restore();
    reportDiagnostics(diagnostics, /*withCause=*/false);
    reportLostOutput(terminal.outputError());
    endBySignal(stop.signalNumber);
  }
}

int runDialogue(RunMode mode) {
  PosixHostFiles files;
  return runDialogue(mode, files);
}

int runKeepingUndo(const std::string& file) {
  PosixHostFiles files;
  const UndoJournal::Creation created = UndoJournal::create(files, file);
  if (!created.journal) {
    writeFully(STDERR_FILENO, undoFileRefusalText(file, created.refusal));
    if (created.left) writeFully(STDERR_FILENO, *created.left + '\n');
    return static_cast<int>(ExitCode::kRefusedArguments);
  }
  return runDialogue(RunMode::kRepair, files, created.journal.get());
}

// Putting a repair back, or listing what it would put back: plain lines, no dialogue. A closed
// pipe on the standard output is a write error like any other, told on the standard error.
int runUndo(const std::string& file, bool listOnly) {
  signal(SIGPIPE, SIG_IGN);
  PosixHostFiles files;
  const undo::UndoMode mode = listOnly ? undo::UndoMode::kListOnly : undo::UndoMode::kPutBack;
  const undo::UndoResult result = undo::undoRepair(files, file, mode, &appendCp437AsUtf8Text);
  const int outputError = writeFully(STDOUT_FILENO, result.output);
  writeFully(STDERR_FILENO, result.errors);
  return exitCode(result.code, outputError);
}

}  // namespace
}  // namespace morvanel

int main(int argc, char** argv) {
  using namespace morvanel;
  holdClosedStandardStreams();
  const CommandLine command = parseCommandLine(argc, argv);
  switch (command.action) {
    case CommandAction::kRunDialogue:
      return runDialogue(RunMode::kRepair);
    case CommandAction::kDryRun:
      return runDialogue(RunMode::kDryRun);
    case CommandAction::kRepairKeepingUndo:
      return runKeepingUndo(command.file);
    case CommandAction::kUndo:
      return runUndo(command.file, false);
    case CommandAction::kListUndo:
      return runUndo(command.file, true);
    case CommandAction::kShowUsage:
      return showText(usageText());
    case CommandAction::kShowVersion:
      return showText(versionText());
    case CommandAction::kRefuse:
      writeFully(STDERR_FILENO, command.refusal);
      return static_cast<int>(ExitCode::kRefusedArguments);
  }
  return static_cast<int>(ExitCode::kFatal);
}
