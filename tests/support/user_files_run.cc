/*
 * Drives the program inside the test process and gathers what it leaves behind. Each run rewrites
 * the database, removes earlier user files, creates the ones wanted, feeds the answers, runs and
 * settles, and only then reads the results back. stoppedAtEveryCheck repeats this with the stop
 * one check later each time.
 */
#include "support/user_files_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "app/broken_notes/broken_notes_file.h"
#include "app/list_file/list_file.h"
#include "app/program.h"
#include "app/undo/undo_journal.h"
#include "platform/codepage437.h"
#include "runtime/failuretrap/stop_requested.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"

namespace morvanel::testing {
namespace {

// The file's bytes, nothing when it is gone.
std::optional<std::string> bytesLeftIn(const std::string& name) {
  // lstat decides, so that an existing empty file is not taken for a missing one.
  struct stat status;
  if (::lstat(name.c_str(), &status) != 0) return std::nullopt;
  return readFile(name);
}

// The file when it is asked for or the one the runs are made for (`madeFor`): that one through
// `host`, handed to it `bufferBytes` at a time.
template <typename File>
typename File::Creation createdIf(bool asked, bool madeFor, HostFiles& host, HostFiles& real,
                                  const std::string& name, std::size_t bufferBytes) {
  typename File::Creation creation;
  if (!asked && !madeFor) return creation;
  creation = File::create(madeFor ? host : real, name, &appendCp437AsUtf8Text,
                          madeFor ? bufferBytes : CreatedFile::kBufferBytes);
  if (!creation.file) throw std::runtime_error("cannot create " + name + ": " + creation.refusal);
  return creation;
}

}  // namespace

UserFilesOutcome UserFilesRun::run(const PafDatabase& database, UserFilesAsked asked) {
  FakeHostSystem system;
  return run(database, posix, system, std::move(asked));
}

UserFilesOutcome UserFilesRun::run(const PafDatabase& database, HostFiles& host, HostSystem& system,
                                   UserFilesAsked asked) {
  database.writeTo(data.path());
  if (withoutIndividuals) ::unlink((data.path() / "INDIV2.DAT").c_str());
  // A file left by an earlier run on this object could otherwise be read back as this run's.
  for (const std::string& name : {undoName(), savedName(), listName()})
    ::unlink(name.c_str());
  // In the order main creates them.
  UndoJournal::Creation journal;
  if (asked.undo) journal = UndoJournal::create(posix, undoName());
  const BrokenNotesFile::Creation broken = createdIf<BrokenNotesFile>(
      asked.saveBroken, file_ == PassFile::kBrokenNotes, host, posix, savedName(), bufferBytes);
  const ListFile::Creation list = createdIf<ListFile>(asked.list, file_ == PassFile::kList, host,
                                                      posix, listName(), bufferBytes);
  FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
  terminal.feedInput(asked.answers.value_or(repairAnswers()));
  UserFilesOutcome outcome;
  RunDiagnostics diagnostics;
  // Plain pointers: journal, broken and list keep the ownership and must live until
  // settleUserFiles is done.
  const UserFiles userFiles{journal.journal.get(), broken.file.get(), list.file.get()};
  try {
    outcome.code = runProgram(terminal, system, posix, asked.mode, diagnostics, userFiles);
  } catch (const StopRequested&) {
    // The code keeps its default kDone here, so a caller has to look at stopped first.
    outcome.stopped = true;
  }
  // Reached after a stop as well, and ahead of the reading back, because settling still takes the
  // files and the diagnostics.
  settleUserFiles(userFiles, diagnostics);
  outcome.output = terminal.output();
  outcome.diagnostics = diagnostics.report(/*withCause=*/!outcome.stopped);
  outcome.notes = readFile(notesPath());
  outcome.saved = bytesLeftIn(savedName());
  outcome.listed = bytesLeftIn(listName());
  return outcome;
}

std::vector<UserFilesRun::Stopped> UserFilesRun::stoppedAtEveryCheck(const PafDatabase& database) {
  std::vector<Stopped> runs;
  for (int checks = 0;; ++checks) {
    // Host and system are new in every round, so the recorded calls and the count of checks start
    // afresh. If the program checks three times, rounds 0, 1 and 2 are stopped and kept, and round
    // 3 ends the loop.
    FaultInjectingFiles host{posix};
    FakeHostSystem system;
    system.stopAfterChecks = checks;
    Stopped stopped{run(database, host, system), {}};
    if (!stopped.outcome.stopped) return runs;
    for (const HostCallRecord& call : host.calls())
      stopped.calls.push_back(call.call);
    runs.push_back(std::move(stopped));
  }
}

// A final newline adds no empty line, a last line without one is kept, and a carriage return stays
// in its line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

}  // namespace morvanel::testing
