// The arguments are read first: an option ends the program before the terminal is touched.
// Without an argument, or with the dry run's, the program runs its dialogue; it reads no
// environment, and its only inputs are then the keyboard (or the redirected standard input) and
// the two data files. With an undo file, the file is created before the terminal is touched,
// and removed again after any end that comes before it is complete.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/lost_output.h"
#include "app/program.h"
#include "app/undo_journal.h"
#include "app/undo_restore.h"
#include "platform/codepage437.h"
#include "platform/descriptor_io.h"
#include "platform/linux_host_system.h"
#include "platform/posix_host_files.h"
#include "platform/posix_terminal.h"
#include "platform/stop_signals.h"
#include "runtime/failuretrap/stop_requested.h"

namespace morvanel {
namespace {

void reportLostOutput(int outputError) {
  if (outputError != 0) writeFully(STDERR_FILENO, writeErrorLine(outputError));
}

int exitCode(ExitCode code, int outputError) {
  reportLostOutput(outputError);
  return static_cast<int>(outputError == 0 ? code : exitCodeAfterLostOutput(code));
}

int showText(std::string_view text) {
  return exitCode(ExitCode::kDone, writeFully(STDOUT_FILENO, text));
}

void discardUnlessComplete(UndoJournal* journal) {
  if (journal != nullptr && !journal->isComplete()) journal->discard();
}

int runDialogue(RunMode mode, PosixHostFiles& files, UndoJournal* journal = nullptr) {
  installStopSignals();
  PosixTerminal terminal;
  LinuxHostSystem system;
  try {
    const ExitCode code = runProgram(terminal, system, files, mode, journal);
    discardUnlessComplete(journal);
    terminal.restore();
    return exitCode(code, terminal.outputError());
  } catch (const StopRequested& stop) {
    discardUnlessComplete(journal);
    terminal.restore();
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
  const CommandLine command = parseCommandLine(argc, argv);
  switch (command.action) {
    case CommandAction::kRunDialogue:
      return runDialogue(RunMode::kRepair);
    case CommandAction::kDryRun:
      return runDialogue(RunMode::kDryRun);
    case CommandAction::kRepairKeepingUndo:
      return runKeepingUndo(command.file);
    case CommandAction::kShowUsage:
      return showText(usageText());
    case CommandAction::kShowVersion:
      return showText(versionText());
    case CommandAction::kUndo:
      return runUndo(command.file, /*listOnly=*/false);
    case CommandAction::kListUndo:
      return runUndo(command.file, /*listOnly=*/true);
    case CommandAction::kRefuse:
      writeFully(STDERR_FILENO, refusalText(command.refused));
      return static_cast<int>(ExitCode::kRefusedArguments);
  }
  return static_cast<int>(ExitCode::kFatal);
}
