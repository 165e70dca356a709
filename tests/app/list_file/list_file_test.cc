// The list file through a whole run in-process, as main runs it: each write of the pass that
// changes a record listed in the order of the writes, with the bytes after its note's end, by
// the repair, the repair keeping an undo file and the check alike, with the broken-notes file or
// without; an end before the pass removing it, any end after it begun keeping and flushing what
// it holds; the file whole on the device before the run says it is done, a refusal of its write
// or flush the run's failure in place of that.
#include "app/list_file/list_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/broken_notes/broken_notes_file.h"
#include "app/program.h"
#include "app/undo/undo_journal.h"
#include "platform/codepage437.h"
#include "platform/posix_host_files.h"
#include "runtime/failuretrap/stop_requested.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"
#include "support/fault_injecting_files.h"
#include "support/paf_database.h"
#include "support/random_database.h"
#include "support/repair_model.h"
#include "support/undo_scenario.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

struct Outcome {
  ExitCode code = ExitCode::kDone;
  bool stopped = false;
  std::string output;                 // the transcript of the redirected output
  std::string diagnostics;            // what the standard error gets
  std::optional<std::string> listed;  // the list file's bytes, nothing when it is gone
};

// How a run is asked for: the kind of run and the other files named for it.
struct Asked {
  RunMode mode = RunMode::kRepair;
  bool undo = false;
  bool saveBroken = false;
  std::optional<std::string> answers = std::nullopt;  // the repair's own by default
};

// The run as main makes it: the files created first (the list file through `listHost`), the
// run, the files settled.
class ListedRun {
 public:
  std::string listName() const { return (own.path() / "list.txt").string(); }
  std::string notesPath() const { return (data.path() / "NOTES2.DAT").string(); }
  std::string repairAnswers() const { return "x" + data.path().string() + "\rq"; }

  Outcome run(const PafDatabase& database, Asked asked = {}) {
    FakeHostSystem system;
    return run(database, posix, system, asked);
  }
  Outcome run(const PafDatabase& database, HostFiles& listHost, HostSystem& system,
              Asked asked = {}) {
    database.writeTo(data.path());
    if (withoutIndividuals) ::unlink((data.path() / "INDIV2.DAT").c_str());
    for (const char* name : {"list.txt", "undo", "broken.txt"})
      ::unlink((own.path() / name).c_str());
    UndoJournal::Creation journal;
    if (asked.undo) journal = UndoJournal::create(posix, (own.path() / "undo").string());
    BrokenNotesFile::Creation broken;
    if (asked.saveBroken) {
      broken = BrokenNotesFile::create(posix, (own.path() / "broken.txt").string(),
                                       &appendCp437AsUtf8Text);
    }
    ListFile::Creation created =
        ListFile::create(listHost, listName(), &appendCp437AsUtf8Text, bufferBytes);
    EXPECT_TRUE(created.file) << created.refusal;
    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
    terminal.feedInput(asked.answers.value_or(repairAnswers()));
    Outcome outcome;
    RunDiagnostics diagnostics;
    const UserFiles userFiles{journal.journal.get(), broken.file.get(), created.file.get()};
    try {
      outcome.code = runProgram(terminal, system, posix, asked.mode, diagnostics, userFiles);
    } catch (const StopRequested&) {
      outcome.stopped = true;
    }
    settleUserFiles(userFiles, diagnostics);
    outcome.output = terminal.output();
    outcome.diagnostics = diagnostics.report(/*withCause=*/!outcome.stopped);
    struct stat status;
    if (::lstat(listName().c_str(), &status) == 0) outcome.listed = readFile(listName());
    return outcome;
  }

  // INDIV2.DAT missing: the pass, at its first line, reports the directory as not found.
  bool withoutIndividuals = false;
  // 1: each piece of the file handed to the host at once.
  std::size_t bufferBytes = CreatedFile::kBufferBytes;
  ScratchDirectory data;
  ScratchDirectory own;  // the user's files
  PosixHostFiles posix;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// The file a run of the repair (or, `check`, of the check) makes from the lines of its writes.
std::string listText(const std::string& notesPath, const std::vector<std::string>& writes,
                     bool check = false) {
  std::string text =
      (check ? "Notes records a repair would change in " : "Notes records changed in ") +
      notesPath + "\n\n";
  for (const std::string& write : writes) {
    std::string line = write;
    if (check) line.replace(line.find(": removed "), 10, ": would remove ");
    text += line + "\n";
  }
  return text;
}

// The scenario's writes that change a record, in order: a terminator and stray bytes; a note
// after a NUL; the later record of a split terminator after its two leading NULs; the record of
// the second one written again after its one leading NUL. RIN 1's clean note is written too,
// and changes nothing.
const std::vector<std::string> kScenarioWrites = {
    "notes record 2, RIN 2: removed \"stray\"",
    "notes record 3, RIN 3: removed \"tail \\\"q\\\" \\\\ \u00e9 and more stray text\\x01\"",
    "notes record 4, RIN 4: removed \"more stray\\x7F\"",
    "notes record 3, RIN 5: removed \"Shared\"",
};

TEST(ListFileRun, EachRunListsEveryWriteThatChangesARecordInTheOrderOfTheWrites) {
  const UndoScenario scenario;
  const struct {
    const char* name;
    Asked asked;
    ExitCode code;
  } runs[] = {
      {"the repair", {}, ExitCode::kDone},
      {"the repair keeping an undo file", {RunMode::kRepair, true}, ExitCode::kDone},
      {"the repair saving broken chains", {RunMode::kRepair, false, true}, ExitCode::kDone},
      {"the check", {RunMode::kDryRun}, ExitCode::kRepairsPending},
      {"the check saving broken chains",
       {RunMode::kDryRun, false, true},
       ExitCode::kRepairsPending},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.name);
    ListedRun run;
    const Outcome outcome = run.run(scenario.database(), r.asked);
    EXPECT_EQ(outcome.code, r.code);
    EXPECT_EQ(outcome.diagnostics, UndoScenario::kJoinLine);
    EXPECT_EQ(outcome.listed,
              listText(run.notesPath(), kScenarioWrites, r.asked.mode == RunMode::kDryRun));
  }
}

// After a run that wrote nothing that changes a record, the file holds its first lines alone.
TEST(ListFileRun, ARunThatChangesNothingListsNothing) {
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(2, 0, "Clean.", '\0');
  for (const RunMode mode : {RunMode::kRepair, RunMode::kDryRun}) {
    ListedRun run;
    const Outcome outcome = run.run(database, {mode});
    EXPECT_EQ(outcome.code, ExitCode::kDone);
    EXPECT_EQ(outcome.listed, listText(run.notesPath(), {}, mode == RunMode::kDryRun));
  }
}

// The lines of the writes the model of the repair says change a record, in its order.
std::vector<std::string> modelWrites(const PafDatabase& database) {
  std::vector<std::string> writes;
  for (const ExpectedRemoval& removal :
       expectedRepair(database.individuals(), database.notes()).removals) {
    writes.push_back("notes record " + std::to_string(removal.recordNumber) + ", RIN " +
                     std::to_string(removal.rin) + ": removed " +
                     quotedBytes(removal.bytes, &appendCp437AsUtf8Text));
  }
  return writes;
}

// On random databases (split terminators, shared chains, loops, a run ended by a link that
// cannot exist) each run lists exactly the writes the model of the repair says change a record.
TEST(ListFileRun, OnRandomDatabasesEachRunListsTheWritesThatChangeARecord) {
  int listed = 0;
  int recordsListedTwice = 0;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PafDatabase database = RandomDatabase(seed).make();
    const std::vector<std::string> writes = modelWrites(database);
    ListedRun run;
    EXPECT_EQ(run.run(database).listed, listText(run.notesPath(), writes));
    EXPECT_EQ(run.run(database, {RunMode::kRepair, true}).listed,
              listText(run.notesPath(), writes));
    EXPECT_EQ(run.run(database, {RunMode::kDryRun}).listed,
              listText(run.notesPath(), writes, /*check=*/true));
    listed += static_cast<int>(writes.size());
    std::set<std::string> records;
    for (const std::string& write : writes)
      recordsListedTwice += !records.insert(write.substr(0, write.find(','))).second;
  }
  EXPECT_GT(listed, 200);
  EXPECT_GE(recordsListedTwice, 1);
}

TEST(ListFileRun, AnEndBeforeThePassRemovesTheFileAndARefusedRemovalIsTold) {
  ListedRun run;
  const UndoScenario scenario;
  const std::string quit = "x" + (run.data.path() / "nowhere").string() + "\rq";
  for (const std::string& answers : {quit, ""s, "x" + run.data.path().string()}) {
    SCOPED_TRACE(answers);
    EXPECT_FALSE(run.run(scenario.database(), {RunMode::kRepair, false, false, answers}).listed);
    EXPECT_FALSE(run.run(scenario.database(), {RunMode::kDryRun, true, true, answers}).listed);
  }
  run.withoutIndividuals = true;
  EXPECT_FALSE(run.run(scenario.database()).listed);
  run.withoutIndividuals = false;

  FakeHostSystem system;
  system.stopAfterChecks = 2;  // before the prompt
  const Outcome stopped = run.run(scenario.database(), run.posix, system);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.listed);

  FaultInjectingFiles host{run.posix};
  host.failNext(HostCall::kRemove, HostError::kAccessDenied);
  FakeHostSystem noStop;
  const Outcome outcome =
      run.run(scenario.database(), host, noStop, {RunMode::kDryRun, false, false, quit});
  EXPECT_EQ(outcome.listed, "");
  EXPECT_EQ(outcome.diagnostics, "morvanel: " + run.listName() +
                                     ": could not remove the list file that was never "
                                     "completed: injected refusal: access denied\n"
                                     "morvanel: " +
                                     (run.data.path() / "nowhere").string() +
                                     ": No such file or directory\n");
}

// A stop at every point of the run: before the pass nothing is left; after its beginning, the
// file holds its first lines and the writes made by then, and is on the device.
TEST(ListFileRun, AStopInThePassLeavesTheWritesListedBeforeItOnTheDevice) {
  UndoScenario scenario;
  ListedRun run;
  // The repair's writes, as the undo file of a run keeping one holds them.
  run.run(scenario.database(), {RunMode::kRepair, /*undo=*/true});
  scenario.takeUndoFile(readFile(run.own.path() / "undo"));
  ASSERT_EQ(scenario.entries().size(), kScenarioWrites.size());
  const std::string whole = listText(run.notesPath(), kScenarioWrites);
  std::set<std::string> leftAfterStops;
  for (int checks = 0;; ++checks) {
    SCOPED_TRACE("stopped at check " + std::to_string(checks));
    FaultInjectingFiles host{run.posix};
    FakeHostSystem system;
    system.stopAfterChecks = checks;
    const Outcome outcome = run.run(scenario.database(), host, system);
    if (!outcome.stopped) break;
    if (!outcome.listed) continue;
    leftAfterStops.insert(*outcome.listed);
    EXPECT_EQ(whole.substr(0, outcome.listed->size()), *outcome.listed);
    // Each write listed is made, and each made is listed.
    const std::size_t lines = linesOf(*outcome.listed).size();
    ASSERT_GE(lines, 2u);
    ASSERT_LE(lines - 2, scenario.entries().size());
    EXPECT_EQ(readFile(run.data.path() / "NOTES2.DAT"), scenario.notesAfter(lines - 2));
    std::vector<HostCall> calls;
    for (const HostCallRecord& call : host.calls())
      calls.push_back(call.call);
    const std::vector<HostCall> last = {HostCall::kWrite, HostCall::kFlush,
                                        HostCall::kFlushDirectory, HostCall::kClose};
    ASSERT_GE(calls.size(), last.size());
    EXPECT_EQ(std::vector<HostCall>(calls.end() - 4, calls.end()), last);
  }
  // The first lines alone, then after each write but the last, after which the pass asks no
  // more whether to stop.
  EXPECT_EQ(leftAfterStops.size(), 4u);
}

// The transcript's last line: the fatal report, after which nothing is written.
std::string lastLine(const std::string& output) {
  const std::vector<std::string> lines = linesOf(output);
  return lines.empty() ? "" : lines.back();
}

constexpr char kFatalReport[] = "No RESUME in line 400 of module MORVANEL at address 0190:0013\r";

// A refusal of the file's host ends the run with the usual failure in place of the completion
// message; what was repaired stays repaired; the file keeps what reached it.
TEST(ListFileRun, ARefusedWriteOrFlushEndsTheRunInPlaceOfItsCompletion) {
  const std::string repairStopped =
      "the repair stopped there: the RINs shown before it are repaired, a second run repairs "
      "the rest once the cause is mended";
  const struct {
    const char* name;
    HostCall call;
    HostError error;
    std::size_t bufferBytes;
    std::string line;  // after the file's name
    std::string checkLine;
  } cases[] = {
      {"a write in the pass", HostCall::kWrite, HostError::kDiskFull, 1,
       ": writing the list file: injected refusal: disk full; " + repairStopped,
       ": writing the list file: injected refusal: disk full; the check stopped there, and "
       "nothing was written"},
      {"a write cut short", HostCall::kWrite, HostError::kNone, 1,
       ": writing the list file: Disk full; " + repairStopped,
       ": writing the list file: Disk full; the check stopped there, and nothing was written"},
      {"the last write", HostCall::kWrite, HostError::kDeviceError, CreatedFile::kBufferBytes,
       ": writing the list file: injected refusal: device error; every repair is on the disk",
       ": writing the list file: injected refusal: device error; the check was done, and "
       "nothing was written"},
      {"the flush", HostCall::kFlush, HostError::kDeviceError, CreatedFile::kBufferBytes,
       ": flushing the list file to the disk: injected refusal: device error; every repair is "
       "on the disk",
       ": flushing the list file to the disk: injected refusal: device error; the check was "
       "done, and nothing was written"},
      {"the directory's flush", HostCall::kFlushDirectory, HostError::kDeviceError,
       CreatedFile::kBufferBytes,
       ": flushing its directory to the disk: injected refusal: device error; every repair is "
       "on the disk",
       ": flushing its directory to the disk: injected refusal: device error; the check was "
       "done, and nothing was written"},
  };
  const UndoScenario scenario;
  for (const RunMode mode : {RunMode::kRepair, RunMode::kDryRun}) {
    const bool check = mode == RunMode::kDryRun;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (check ? ", the check" : ""));
      ListedRun run;
      run.bufferBytes = c.bufferBytes;
      FaultInjectingFiles host{run.posix};
      // The first lines are written at once with a buffer of 1: the second write is the first
      // write's line. The refusal stands: a file that refused is not tried again after the run.
      if (c.bufferBytes == 1) {
        host.before(HostCall::kWrite, 2, [&host, &c] {
          host.failNext(c.call, c.error, 3);
          host.failNext(c.call, c.error, 3);
        });
      } else {
        host.failNext(c.call, c.error);
        host.failNext(c.call, c.error);
      }
      FakeHostSystem system;
      const Outcome outcome =
          run.run(scenario.database(), host, system, {mode, false, false, run.repairAnswers()});
      EXPECT_EQ(outcome.code, ExitCode::kFatal);
      // A refusal in the pass comes before RIN 5's chain is walked; one at the end, after it.
      const std::string joins = c.bufferBytes == 1 ? "" : UndoScenario::kJoinLine;
      EXPECT_EQ(outcome.diagnostics,
                joins + "morvanel: " + run.listName() + (check ? c.checkLine : c.line) + "\n");
      ASSERT_TRUE(outcome.listed) << "the file was removed";
      EXPECT_EQ(outcome.output.find(check ? "CHECK DONE" : "ALL DONE"), std::string::npos)
          << outcome.output;
      EXPECT_EQ(lastLine(outcome.output), kFatalReport) << outcome.output;
      // Past the pass every repair is made; in it, the write whose line was refused is made,
      // and no later one.
      const bool pastThePass = c.bufferBytes != 1;
      const std::string notes = readFile(run.data.path() / "NOTES2.DAT");
      const std::string before = scenario.notesBefore();
      const std::string repaired = expectedRepair(scenario.database().individuals(), before).notes;
      if (check || !pastThePass) {
        EXPECT_EQ(noteTextOf(notes, 3), noteTextOf(before, 3));
        EXPECT_EQ(noteTextOf(notes, 2), noteTextOf(check ? before : repaired, 2));
      } else {
        EXPECT_EQ(notes, repaired);
      }
    }
  }
}

// After a fatal end elsewhere, what the file holds is flushed: a refusal then is told after the
// cause.
TEST(ListFileRun, AFlushRefusedAfterAFatalEndIsToldAfterTheCause) {
  UndoScenario scenario;
  PafDatabase database = scenario.database();
  database.addIndividual(7);
  database.setNotes(8, 0x8000, "no end");
  ListedRun run;
  FaultInjectingFiles host{run.posix};
  host.failNext(HostCall::kFlush, HostError::kDeviceError);
  FakeHostSystem system;
  const Outcome outcome = run.run(database, host, system);
  EXPECT_EQ(outcome.code, ExitCode::kFatal);
  const std::vector<std::string> lines = linesOf(outcome.diagnostics);
  ASSERT_EQ(lines.size(), 3u) << outcome.diagnostics;
  EXPECT_EQ(lines[0] + '\n', UndoScenario::kJoinLine);
  EXPECT_NE(lines[1].find("which cannot exist"), std::string::npos);
  EXPECT_EQ(lines[2], "morvanel: " + run.listName() +
                          ": flushing the list file to the disk: injected refusal: device error; "
                          "the writes listed before the end may not all be in it");
  EXPECT_EQ(outcome.listed, listText(run.notesPath(), kScenarioWrites));
}

}  // namespace
}  // namespace morvanel::testing
