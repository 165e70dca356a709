// The broken-notes file through a whole run in-process, as main runs it: each chain the run
// names saved in the same order, with the records its walk read, each once; the same file from
// the repair, the check and the repair keeping an undo file; the end of the pass completing it;
// an end before the pass removing it, any end after it begun keeping and flushing what it holds;
// every refusal of the host told, the refused write or flush as the cause of a failed end.
#include "app/broken_notes/broken_notes_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

struct Outcome {
  ExitCode code = ExitCode::kDone;
  bool stopped = false;
  std::string output;                // the transcript of the redirected output
  std::string diagnostics;           // what the standard error gets
  std::optional<std::string> saved;  // the file's bytes, nothing when it is gone
};

// The run as main makes it: the file created first (through `savedHost`), the run, the file
// settled.
class SavedRun {
 public:
  std::string savedName() const { return (savedDirectory.path() / "broken.txt").string(); }
  std::string notesPath() const { return (data.path() / "NOTES2.DAT").string(); }
  std::string repairAnswers() const { return "x" + data.path().string() + "\rq"; }

  Outcome run(const PafDatabase& database, RunMode mode = RunMode::kRepair, bool undo = false,
              std::optional<std::string> answers = std::nullopt) {
    FakeHostSystem system;
    return run(database, posix, system, mode, undo, std::move(answers));
  }
  Outcome run(const PafDatabase& database, HostFiles& savedHost, HostSystem& system,
              RunMode mode = RunMode::kRepair, bool undo = false,
              std::optional<std::string> answers = std::nullopt) {
    database.writeTo(data.path());
    if (withoutIndividuals) ::unlink((data.path() / "INDIV2.DAT").c_str());
    ::unlink(savedName().c_str());
    ::unlink(undoName().c_str());
    BrokenNotesFile::Creation created =
        BrokenNotesFile::create(savedHost, savedName(), &appendCp437AsUtf8Text, bufferBytes);
    EXPECT_TRUE(created.file) << created.refusal;
    UndoJournal::Creation journal;
    if (undo) journal = UndoJournal::create(posix, undoName());
    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
    terminal.feedInput(answers.value_or(repairAnswers()));
    Outcome outcome;
    RunDiagnostics diagnostics;
    const UserFiles userFiles{journal.journal.get(), created.file.get()};
    try {
      outcome.code = runProgram(terminal, system, posix, mode, diagnostics, userFiles);
    } catch (const StopRequested&) {
      outcome.stopped = true;
    }
    settleUserFiles(userFiles, diagnostics);
    outcome.output = terminal.output();
    outcome.diagnostics = diagnostics.report(/*withCause=*/!outcome.stopped);
    struct stat status;
    if (::lstat(savedName().c_str(), &status) == 0) outcome.saved = readFile(savedName());
    return outcome;
  }

  std::string undoName() const { return (savedDirectory.path() / "undo").string(); }

  // INDIV2.DAT missing: the pass, at its first line, reports the directory as not found.
  bool withoutIndividuals = false;
  // 1: each piece of the file handed to the host at once.
  std::size_t bufferBytes = CreatedFile::kBufferBytes;
  ScratchDirectory data;
  ScratchDirectory savedDirectory;
  PosixHostFiles posix;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// The standard error's broken-chain lines without their prefix, and FILE's chain lines (those
// before each "notes records read:").
std::vector<std::string> namedChains(const std::string& diagnostics) {
  std::vector<std::string> chains;
  for (const std::string& line : linesOf(diagnostics)) {
    if (line.find("notes chain left as it is") != std::string::npos) {
      chains.push_back(line.substr(10));
    }
  }
  return chains;
}
std::vector<std::string> savedChains(const std::string& saved) {
  std::vector<std::string> chains;
  const std::vector<std::string> lines = linesOf(saved);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == "Text in notes records no chain reaches") break;
    if (lines[i].rfind("notes records read: ", 0) == 0) chains.push_back(lines[i - 1]);
  }
  return chains;
}

// A loop back into the middle of the chain (records 3, 4, 5, then 4 again), its last record
// ending in NUL bytes, and a note that ends well after it; the text of a note PAF deleted in
// record 2, which no chain reaches.
PafDatabase loopIntoTheMiddle() {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.setNotes(2, 0, "A note PAF deleted.", '\0');
  database.addIndividual(2);
  database.setNotes(3, 3, "one", 'a');
  database.setNotes(4, 4, "two", 'b');
  database.setNotes(5, 3, "three\r\n\0\0"s, '-');
  database.setNotes(6, 0, "Kept.\0\0\0stray"s);
  database.addIndividual(5);
  return database;
}

// The file as the pass leaves it before its end: the chains' entries.
std::string loopIntoTheMiddleEntries(const std::string& notesPath) {
  return "Broken notes chains in " + notesPath +
         "\n\n"
         "RIN 1: notes chain left as it is: it loops back to notes record 4\n"
         "notes records read: 3, 4, 5\n"
         "one" +
         std::string(251, 'a') + "two" + std::string(251, 'b') + "three\n" + "\\x00\\x00" +
         std::string(245, '-') + "\n\n";
}

// The whole file, after the pass's good end.
std::string loopIntoTheMiddleSaved(const std::string& notesPath) {
  return loopIntoTheMiddleEntries(notesPath) +
         "Text in notes records no chain reaches\n\n"
         "notes records read: 2\n"
         "A note PAF deleted.\n\n";
}

// A path is the host's bytes (UTF-8 here, not code page 437): a control byte in it cannot break
// the first line, and the line reads back to the path.
TEST(BrokenNotesFileRun, TheFirstLineShowsThePathAsTheTextIsShown) {
  ScratchDirectory scratch;
  PosixHostFiles posix;
  const std::string name = (scratch.path() / "broken.txt").string();
  BrokenNotesFile::Creation created = BrokenNotesFile::create(posix, name, &appendCp437AsUtf8Text);
  ASSERT_TRUE(created.file) << created.refusal;
  created.file->begin("/home/ann/G\u00e9n\u00e9alogie\nline\n\\paf\x7F/NOTES2.DAT");
  created.file->complete();
  EXPECT_EQ(readFile(name),
            "Broken notes chains in /home/ann/G\u00e9n\u00e9alogie\\x0Aline\\x0A\\\\paf\\x7F/"
            "NOTES2.DAT\n\n"
            "No notes chain is broken.\n");
}

TEST(BrokenNotesFileRun, ARecordIsListedOnceAndTheTextsAreJoined) {
  SavedRun run;
  const Outcome outcome = run.run(loopIntoTheMiddle());
  EXPECT_EQ(outcome.code, ExitCode::kDone);
  EXPECT_EQ(outcome.saved, loopIntoTheMiddleSaved(run.notesPath()));
}

TEST(BrokenNotesFileRun, TheNulsAtTheVeryEndOfAChainAreLeftOut) {
  PafDatabase database;
  database.addIndividual(1);
  database.setNotes(2, 2, "first" + std::string(248, 'a') + "\r");
  // A link of 0, the text ending in two NULs (three would be the note's end).
  database.setNotes(3, 0, "\nlast" + std::string(247, 'z') + "\0\0"s);
  SavedRun run;
  const Outcome outcome = run.run(database);
  EXPECT_EQ(outcome.saved, "Broken notes chains in " + run.notesPath() +
                               "\n\n"
                               "RIN 1: notes chain left as it is: notes record 3 has no note end "
                               "and links to 0\n"
                               "notes records read: 2, 3\n"
                               "first" +
                               std::string(248, 'a') + "\nlast" + std::string(247, 'z') + "\n\n");
}

// Each run names the broken chains of random databases as the others do (and stops where they
// stop): the file holds each of them, in the same order, and is the same file in every mode.
TEST(BrokenNotesFileRun, OnRandomDatabasesEachRunSavesTheChainsItNames) {
  int chainsSaved = 0;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PafDatabase database = RandomDatabase(seed).make();
    SavedRun run;
    const Outcome repair = run.run(database);
    ASSERT_TRUE(repair.saved);
    EXPECT_EQ(savedChains(*repair.saved), namedChains(repair.diagnostics));
    chainsSaved += static_cast<int>(namedChains(repair.diagnostics).size());
    const Outcome check = run.run(database, RunMode::kDryRun);
    EXPECT_EQ(check.saved, repair.saved);
    EXPECT_EQ(savedChains(*check.saved), namedChains(check.diagnostics));
    const Outcome kept = run.run(database, RunMode::kRepair, /*undo=*/true);
    EXPECT_EQ(kept.saved, repair.saved);
    const bool endedWell = repair.code == ExitCode::kDone;
    const bool said = repair.saved->find("No notes chain is broken.") != std::string::npos;
    EXPECT_EQ(said, endedWell && namedChains(repair.diagnostics).empty());
  }
  EXPECT_GT(chainsSaved, 20);
}

TEST(BrokenNotesFileRun, AnEndBeforeThePassRemovesTheFileAndARefusedRemovalIsTold) {
  SavedRun run;
  const std::string quit = "x" + (run.data.path() / "nowhere").string() + "\rq";
  for (const std::string& answers : {quit, ""s, "x" + run.data.path().string()}) {
    SCOPED_TRACE(answers);
    const Outcome outcome = run.run(loopIntoTheMiddle(), RunMode::kRepair, false, answers);
    EXPECT_FALSE(outcome.saved);
  }
  // The pass's first line sends the run back to the not-found report: Q there ends it before
  // the pass has begun.
  run.withoutIndividuals = true;
  EXPECT_FALSE(run.run(loopIntoTheMiddle()).saved);
  run.withoutIndividuals = false;

  FakeHostSystem system;
  system.stopAfterChecks = 2;  // before the prompt
  const Outcome stopped = run.run(loopIntoTheMiddle(), run.posix, system);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.saved);

  FaultInjectingFiles host{run.posix};
  host.failNext(HostCall::kRemove, HostError::kAccessDenied);
  FakeHostSystem noStop;
  const Outcome outcome = run.run(loopIntoTheMiddle(), host, noStop, RunMode::kDryRun, false, quit);
  EXPECT_EQ(outcome.saved, "");
  // The miss of the last directory is told last.
  EXPECT_EQ(outcome.diagnostics, "morvanel: " + run.savedName() +
                                     ": could not remove the broken-notes file that was never "
                                     "completed: injected refusal: access denied\nmorvanel: " +
                                     (run.data.path() / "nowhere").string() +
                                     ": No such file or directory\n");
}

// A stop at every point of the run: before the pass nothing is left; after its beginning, the
// file holds its first line and the chains named by then, and is on the device.
TEST(BrokenNotesFileRun, AStopInThePassLeavesTheChainsNamedBeforeItOnTheDevice) {
  PafDatabase database = loopIntoTheMiddle();
  for (int i = 0; i < 3; ++i)
    database.addIndividual(5);  // more individuals to stop at
  SavedRun run;
  // No stop comes after the section of the text no chain reaches is begun.
  const std::string whole = loopIntoTheMiddleEntries(run.notesPath());
  const std::string firstLine = whole.substr(0, whole.find("RIN 1"));
  std::set<std::string> leftAfterStops;
  for (int checks = 0;; ++checks) {
    SCOPED_TRACE("stopped at check " + std::to_string(checks));
    FaultInjectingFiles host{run.posix};
    FakeHostSystem system;
    system.stopAfterChecks = checks;
    const Outcome outcome = run.run(database, host, system);
    if (!outcome.stopped) break;
    if (!outcome.saved) continue;
    leftAfterStops.insert(*outcome.saved);
    std::vector<HostCall> calls;
    for (const HostCallRecord& call : host.calls())
      calls.push_back(call.call);
    const std::vector<HostCall> last = {HostCall::kWrite, HostCall::kFlush,
                                        HostCall::kFlushDirectory, HostCall::kClose};
    ASSERT_GE(calls.size(), last.size());
    EXPECT_EQ(std::vector<HostCall>(calls.end() - 4, calls.end()), last);
  }
  EXPECT_EQ(leftAfterStops, (std::set<std::string>{firstLine, whole}));
}

// A refusal of the file's host ends the run with the usual failure, in place of the completion
// message and with nothing after it; what was repaired stays repaired; the file keeps what
// reached it.
TEST(BrokenNotesFileRun, ARefusedWriteOrFlushIsTheCauseOfAFailedEnd) {
  const std::string repairStopped =
      "the repair stopped there: the RINs shown before it are repaired, a second run repairs "
      "the rest once the cause is mended";
  const struct {
    const char* name;
    HostCall call;
    HostError error;
    std::size_t bufferBytes;
    std::string line;  // after the file's name
  } cases[] = {
      {"a write in the pass", HostCall::kWrite, HostError::kDiskFull, 1,
       ": writing the broken-notes file: injected refusal: disk full; " + repairStopped},
      {"a write cut short", HostCall::kWrite, HostError::kNone, 1,
       ": writing the broken-notes file: Disk full; " + repairStopped},
      {"the last write", HostCall::kWrite, HostError::kDeviceError, CreatedFile::kBufferBytes,
       ": writing the broken-notes file: injected refusal: device error; every repair is on "
       "the disk"},
      {"the flush", HostCall::kFlush, HostError::kDeviceError, CreatedFile::kBufferBytes,
       ": flushing the broken-notes file to the disk: injected refusal: device error; every "
       "repair is on the disk"},
      {"the directory's flush", HostCall::kFlushDirectory, HostError::kDeviceError,
       CreatedFile::kBufferBytes,
       ": flushing its directory to the disk: injected refusal: device error; every repair is "
       "on the disk"},
  };
  PafDatabase database = loopIntoTheMiddle();
  database.setNotes(2, 0, "Repaired.\0\0\0stray"s);
  database.addIndividual(1);  // RIN 3, after the broken chain of RIN 1
  const std::string repaired = std::string("Repaired.") + std::string(245, '\0');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SavedRun run;
    run.bufferBytes = c.bufferBytes;
    FaultInjectingFiles host{run.posix};
    // The file's first line is written at once with a buffer of 1: the second write is the
    // first chain's. The refusal stands: a file that refused is not tried again after the run.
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
        run.run(database, host, system, RunMode::kRepair, false, run.repairAnswers() + "x");
    EXPECT_EQ(outcome.code, ExitCode::kFatal);
    EXPECT_EQ(outcome.diagnostics,
              "morvanel: RIN 1: notes chain left as it is: it loops back to notes record 4\n"
              "morvanel: " +
                  run.savedName() + c.line + "\n");
    ASSERT_TRUE(outcome.saved) << "the file was removed";
    EXPECT_EQ(outcome.output.find("ALL DONE"), std::string::npos) << outcome.output;
    const std::vector<std::string> shown = linesOf(outcome.output);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "No RESUME in line 400 of module MORVANEL at address 0190:0013\r")
        << outcome.output;
    const bool pastThePass = c.bufferBytes != 1;
    EXPECT_EQ(noteTextOf(readFile(run.data.path() / "NOTES2.DAT"), 2) == repaired, pastThePass)
        << "the repair of RIN 3 was made, or not, as the failure's place says";
  }
}

// After a fatal end elsewhere, what the file holds is flushed: a refusal then is told after the
// cause.
TEST(BrokenNotesFileRun, AFlushRefusedAfterAFatalEndIsToldAfterTheCause) {
  PafDatabase database = loopIntoTheMiddle();
  database.addIndividual(6);
  database.setNotes(7, 0x8000, "no end");
  SavedRun run;
  FaultInjectingFiles host{run.posix};
  host.failNext(HostCall::kFlush, HostError::kDeviceError);
  FakeHostSystem system;
  const Outcome outcome =
      run.run(database, host, system, RunMode::kRepair, false, run.repairAnswers() + "x");
  EXPECT_EQ(outcome.code, ExitCode::kFatal);
  const std::vector<std::string> lines = linesOf(outcome.diagnostics);
  ASSERT_EQ(lines.size(), 3u) << outcome.diagnostics;
  EXPECT_NE(lines[1].find("which cannot exist"), std::string::npos);
  EXPECT_EQ(lines[2], "morvanel: " + run.savedName() +
                          ": flushing the broken-notes file to the disk: injected refusal: "
                          "device error; the chains named before the end may not all be in it");
  // A run that ends in failure writes no section of the text no chain reaches.
  EXPECT_EQ(outcome.saved, loopIntoTheMiddleEntries(run.notesPath()));
}

}  // namespace
}  // namespace morvanel::testing
