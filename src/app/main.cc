// The arguments are read first: an option ends the program before the terminal is touched.
// Without an option, or with the dry run's, the program runs its dialogue; it reads no
// environment, and its only inputs are then the directory given on the command line, the
// keyboard (or the redirected standard input) and the two data files. An undo file, a
// broken-notes file and a list file are created before the terminal is touched; the undo file is
// removed again after any end that comes before it is complete, the other two after any end that
// comes before the pass begins.
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/broken_notes/broken_notes_file.h"
#include "app/command_line/command_line.h"
#include "app/diagnostics/lost_output.h"
#include "app/diagnostics/run_diagnostics.h"
#include "app/list_file/list_file.h"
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
#include "platform/utf8.h"
#include "runtime/failuretrap/stop_requested.h"

namespace morvanel {
namespace {

void reportLostOutput(int outputError) {
  if (outputError != 0) writeFully(STDERR_FILENO, writeErrorLine(outputError));
}

// Once the terminal is given back, the standard error gets, in this order: the broken notes
// chains and those that join another in RIN order, the cause of a failed end, the undo file an
// end could not remove, and the write error of a lost output.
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

// The directory given on the command line is the prompt's first answer; without it every
// answer is typed.
std::unique_ptr<PromptAnswers> answersFor(const std::optional<std::string>& directory) {
  if (directory) return std::make_unique<GivenDirectory>(*directory);
  return std::make_unique<TypedAnswers>();
}

int runDialogue(RunMode mode, const std::optional<std::string>& directory, PosixHostFiles& files,
                UserFiles userFiles) {
  installStopSignals();
  PosixTerminal terminal;
  LinuxHostSystem system;
  RunDiagnostics diagnostics(&appendCp437AsUtf8Text);
  // A standard error apart from the terminal takes the chains' lines as the pass names them, a
  // batch at a time: a database whose chains many individuals share may have one for each.
  if (!standardErrorIsTerminal()) {
    diagnostics.handChainLinesTo([](std::string_view lines) { writeFully(STDERR_FILENO, lines); });
  }
  const std::unique_ptr<PromptAnswers> answers = answersFor(directory);
  try {
    const ExitCode code =
        runProgram(terminal, system, files, mode, diagnostics, userFiles, *answers);
    settleUserFiles(userFiles, diagnostics);
    terminal.restore();
    reportDiagnostics(diagnostics, /*withCause=*/true);
    return exitCode(code, terminal.outputError());
  } catch (const StopRequested& stop) {
    settleUserFiles(userFiles, diagnostics);
    terminal.restore();
    reportDiagnostics(diagnostics, /*withCause=*/false);
    reportLostOutput(terminal.outputError());
    endBySignal(stop.signalNumber);
  }
}

// The names of the files the user named for the repair or the check, each empty when not named.
struct NamedFiles {
  std::string undo;
  std::string brokenNotes;
  std::string list;
};

// The files created for the run, in the order they are made.
struct CreatedFiles {
  UndoJournal::Creation undo;
  BrokenNotesFile::Creation brokenNotes;
  ListFile::Creation list;

  UserFiles userFiles() const {
    return {undo.journal.get(), brokenNotes.file.get(), list.file.get()};
  }
};

// The run refused: the line for the file that could not be created, and a line for each file
// created before it that could not be removed again.
int refusedCreation(std::string text, const CreatedFiles& created) {
  if (created.undo.journal) {
    if (std::optional<std::string> left = created.undo.journal->discard()) text += *left + '\n';
  }
  if (created.brokenNotes.file) {
    if (std::optional<std::string> left = created.brokenNotes.file->settle()) text += *left + '\n';
  }
  writeFully(STDERR_FILENO, text);
  return static_cast<int>(ExitCode::kRefusedArguments);
}

// The repair or the check, with the files named for it created first: one that cannot be
// created refuses the run, and removes those created before it.
int runCreatingFiles(RunMode mode, const std::optional<std::string>& directory,
                     const NamedFiles& names) {
  PosixHostFiles files;
  CreatedFiles created;
  if (!names.undo.empty()) {
    created.undo = UndoJournal::create(files, names.undo);
    if (!created.undo.journal) {
      return refusedCreation(undoFileRefusalText(names.undo, created.undo.refusal) +
                                 (created.undo.left ? *created.undo.left + '\n' : ""),
                             created);
    }
  }
  if (!names.brokenNotes.empty()) {
    created.brokenNotes = BrokenNotesFile::create(files, names.brokenNotes, &appendCp437AsUtf8Text);
    if (!created.brokenNotes.file) {
      return refusedCreation(
          brokenNotesFileRefusalText(names.brokenNotes, created.brokenNotes.refusal), created);
    }
  }
  if (!names.list.empty()) {
    created.list = ListFile::create(files, names.list, &appendCp437AsUtf8Text);
    if (!created.list.file) {
      return refusedCreation(listFileRefusalText(names.list, created.list.refusal), created);
    }
  }
  return runDialogue(mode, directory, files, created.userFiles());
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
  const CommandLine command = parseCommandLine(argc, argv, &cp437FromUtf8);
  switch (command.action) {
    case CommandAction::kRunDialogue:
      return runCreatingFiles(RunMode::kRepair, command.directory,
                              {"", command.brokenNotesFile, command.listFile});
    case CommandAction::kDryRun:
      return runCreatingFiles(RunMode::kDryRun, command.directory,
                              {"", command.brokenNotesFile, command.listFile});
    case CommandAction::kRepairKeepingUndo:
      return runCreatingFiles(RunMode::kRepair, command.directory,
                              {command.file, command.brokenNotesFile, command.listFile});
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
