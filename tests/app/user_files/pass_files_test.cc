// What the files the pass writes for the user share, the broken-notes file and the list file
// alike, through a whole run in-process as main runs it: an end before the pass removes the
// file, and a refused removal is told; a stop in the pass leaves what it held by then on the
// device; a refusal of its write or flush ends the run in failure in place of the completion
// message, the repairs as far as the failure's place says and the file keeping what reached it;
// after a fatal end elsewhere what it holds is flushed, and a refused flush is told after the
// cause.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/broken_notes/loop_into_the_middle.h"
#include "app/list_file/listed_scenario.h"
#include "support/fake_host_system.h"
#include "support/fault_injecting_files.h"
#include "support/paf_database.h"
#include "support/repair_model.h"
#include "support/undo_scenario.h"
#include "support/user_files_run.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

// One of the files, as these tests see it: its words, how its bytes are read back, and a
// database whose pass writes in it more than once, with a repair after the file's first entry.
struct PassFileKind {
  const char* name;  // in the tests' names
  PassFile file;
  std::string words;     // as the run's lines name it
  std::string notAllIn;  // what a refused flush after a fatal end says the file may lack
  std::optional<std::string> UserFilesOutcome::*held;
  PafDatabase (*database)();
  std::int32_t firstEntryRin;  // the RIN whose walk gives the file its first entry
  // What the standard error names by the walk of that RIN, and by the pass's end.
  std::string namedByTheFirstEntry;
  std::string named;
  // What the pass writes in the file: all of it after a fatal end past the last chain.
  std::string (*entries)(const std::string& notesPath);
  // The files left after a stop at each check for a stop request in turn.
  std::set<std::string> (*leftAfterStops)(const std::string& notesPath);
};

// A failure names the kind, not its bytes.
void PrintTo(const PassFileKind& kind, std::ostream* out) {
  *out << kind.name;
}

const PassFileKind kBrokenNotesFile = {
    "BrokenNotesFile",
    PassFile::kBrokenNotes,
    "broken-notes file",
    "the chains named before the end",
    &UserFilesOutcome::saved,
    &loopIntoTheMiddle,
    1,
    "morvanel: RIN 1: notes chain left as it is: it loops back to notes record 4\n",
    "morvanel: RIN 1: notes chain left as it is: it loops back to notes record 4\n",
    &loopIntoTheMiddleEntries,
    // Its first line, then its chain: no stop comes after the section of the text no chain
    // reaches is begun.
    [](const std::string& notesPath) {
      const std::string whole = loopIntoTheMiddleEntries(notesPath);
      return std::set<std::string>{whole.substr(0, whole.find("RIN 1")), whole};
    },
};

const PassFileKind kListFile = {
    "ListFile",
    PassFile::kList,
    "list file",
    "the writes listed before the end",
    &UserFilesOutcome::listed,
    [] { return UndoScenario().database(); },
    2,
    "",
    UndoScenario::kJoinLine,
    [](const std::string& notesPath) { return listText(notesPath, kScenarioWrites); },
    // Its first lines alone, then after each write but the last, after which the pass asks no
    // more whether to stop.
    [](const std::string& notesPath) {
      std::set<std::string> left;
      for (std::size_t writes = 0; writes < kScenarioWrites.size(); ++writes) {
        left.insert(listText(
            notesPath,
            std::vector<std::string>(kScenarioWrites.begin(), kScenarioWrites.begin() + writes)));
      }
      return left;
    },
};

class PassFileRun : public ::testing::TestWithParam<PassFileKind> {
 protected:
  const PassFileKind& kind = GetParam();
  UserFilesRun run{kind.file};

  const std::optional<std::string>& held(const UserFilesOutcome& outcome) const {
    return outcome.*kind.held;
  }
};

TEST_P(PassFileRun, AnEndBeforeThePassRemovesTheFileAndARefusedRemovalIsTold) {
  const PafDatabase database = kind.database();
  const std::string quit = "x" + (run.data.path() / "nowhere").string() + "\rq";
  for (const std::string& answers : {quit, ""s, "x" + run.data.path().string()}) {
    SCOPED_TRACE(answers);
    EXPECT_FALSE(held(run.run(database, {RunMode::kRepair, false, false, false, answers})));
    EXPECT_FALSE(held(run.run(database, {RunMode::kDryRun, true, true, true, answers})))
        << "with the other files";
  }
  // The pass's first line sends the run back to the not-found report: Q there ends it before
  // the pass has begun.
  run.withoutIndividuals = true;
  EXPECT_FALSE(held(run.run(database)));
  run.withoutIndividuals = false;

  FakeHostSystem system;
  system.stopAfterChecks = 2;  // before the prompt
  const UserFilesOutcome stopped = run.run(database, run.posix, system);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(held(stopped));

  FaultInjectingFiles host{run.posix};
  host.failNext(HostCall::kRemove, HostError::kAccessDenied);
  FakeHostSystem noStop;
  const UserFilesOutcome outcome =
      run.run(database, host, noStop, {RunMode::kDryRun, false, false, false, quit});
  EXPECT_EQ(held(outcome), "");
  // The miss of the last directory is told last.
  EXPECT_EQ(outcome.diagnostics,
            "morvanel: " + run.fileName() + ": could not remove the " + kind.words +
                " that was never completed: injected refusal: access "
                "denied\nmorvanel: " +
                (run.data.path() / "nowhere").string() + ": No such file or directory\n");
}

// A stop at every point of the run: before the pass nothing is left; after its beginning, the
// file holds its first lines and what the pass wrote in it by then, and is on the device.
TEST_P(PassFileRun, AStopInThePassLeavesWhatItWroteBeforeItOnTheDevice) {
  const std::string whole = kind.entries(run.notesPath());
  std::set<std::string> leftAfterStops;
  const std::vector<UserFilesRun::Stopped> stops = run.stoppedAtEveryCheck(kind.database());
  for (std::size_t checks = 0; checks < stops.size(); ++checks) {
    SCOPED_TRACE("stopped at check " + std::to_string(checks));
    const std::optional<std::string>& left = held(stops[checks].outcome);
    if (!left) continue;
    leftAfterStops.insert(*left);
    EXPECT_EQ(whole.substr(0, left->size()), *left);
    const std::vector<HostCall>& calls = stops[checks].calls;
    const std::vector<HostCall> last = {HostCall::kWrite, HostCall::kFlush,
                                        HostCall::kFlushDirectory, HostCall::kClose};
    ASSERT_GE(calls.size(), last.size());
    EXPECT_EQ(std::vector<HostCall>(calls.end() - 4, calls.end()), last);
  }
  EXPECT_EQ(leftAfterStops, kind.leftAfterStops(run.notesPath()));
}

// The transcript's last line: the fatal report, after which nothing is written.
std::string lastLine(const std::string& output) {
  const std::vector<std::string> lines = linesOf(output);
  return lines.empty() ? "" : lines.back();
}

constexpr char kFatalReport[] = "No RESUME in line 400 of module MORVANEL at address 0190:0013\r";

// A refusal of the file's host ends the run with the usual failure in place of the completion
// message, with nothing after it: in the pass, at the file's first entry, after the repairs up
// to the walk that gave it and before any later one; past it, after every repair. The file keeps
// what reached it.
TEST_P(PassFileRun, ARefusedWriteOrFlushEndsTheRunInPlaceOfItsCompletion) {
  const std::string writing = ": writing the " + kind.words + ": ";
  const std::string flushing = ": flushing the " + kind.words + " to the disk: ";
  const struct {
    const char* name;
    HostCall call;
    HostError error;
    std::size_t bufferBytes;
    std::string line;  // after the file's name, before what was done
  } cases[] = {
      {"a write in the pass", HostCall::kWrite, HostError::kDiskFull, 1,
       writing + "injected refusal: disk full"},
      {"a write cut short", HostCall::kWrite, HostError::kNone, 1, writing + "Disk full"},
      {"the last write", HostCall::kWrite, HostError::kDeviceError, CreatedFile::kBufferBytes,
       writing + "injected refusal: device error"},
      {"the flush", HostCall::kFlush, HostError::kDeviceError, CreatedFile::kBufferBytes,
       flushing + "injected refusal: device error"},
      {"the directory's flush", HostCall::kFlushDirectory, HostError::kDeviceError,
       CreatedFile::kBufferBytes,
       ": flushing its directory to the disk: injected refusal: device error"},
  };
  const PafDatabase database = kind.database();
  const std::string before = database.notes();
  const std::string repaired = expectedRepair(database.individuals(), before).notes;
  const std::string repairedByTheFirstEntry =
      expectedRepair(database.individuals().substr(
                         0, (kind.firstEntryRin + 1) * PafDatabase::kIndividualLength),
                     before)
          .notes;
  ASSERT_NE(repairedByTheFirstEntry, repaired) << "no repair after the first entry";
  for (const RunMode mode : {RunMode::kRepair, RunMode::kDryRun}) {
    const bool check = mode == RunMode::kDryRun;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (check ? ", the check" : ""));
      run.bufferBytes = c.bufferBytes;
      FaultInjectingFiles host{run.posix};
      // The first lines are written at once with a buffer of 1: the second write is the first
      // entry's. The refusal stands: a file that refused is not tried again after the run.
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
      const UserFilesOutcome outcome =
          run.run(database, host, system, {mode, false, false, false, run.repairAnswers() + "x"});
      EXPECT_EQ(outcome.code, ExitCode::kFatal);
      const bool pastThePass = c.bufferBytes != 1;
      const std::string done =
          check ? (pastThePass ? "the check was done, and nothing was written"
                               : "the check stopped there, and nothing was written")
                : (pastThePass ? "every repair is on the disk"
                               : "the repair stopped there: the RINs shown before it are "
                                 "repaired, a second run repairs the rest once the cause is "
                                 "mended");
      EXPECT_EQ(outcome.diagnostics, (pastThePass ? kind.named : kind.namedByTheFirstEntry) +
                                         "morvanel: " + run.fileName() + c.line + "; " + done +
                                         "\n");
      ASSERT_TRUE(held(outcome)) << "the file was removed";
      EXPECT_EQ(outcome.output.find(check ? "CHECK DONE" : "ALL DONE"), std::string::npos)
          << outcome.output;
      EXPECT_EQ(lastLine(outcome.output), kFatalReport) << outcome.output;
      EXPECT_EQ(outcome.notes, check         ? before
                               : pastThePass ? repaired
                                             : repairedByTheFirstEntry)
          << "the repairs made, or not, as the failure's place says";
    }
  }
}

// After a fatal end elsewhere, what the file holds is flushed: a refusal then is told after the
// cause.
TEST_P(PassFileRun, AFlushRefusedAfterAFatalEndIsToldAfterTheCause) {
  const PafDatabase database = withALastChainLinkingTo(kind.database(), 0x8000, "no end");
  FaultInjectingFiles host{run.posix};
  host.failNext(HostCall::kFlush, HostError::kDeviceError);
  FakeHostSystem system;
  const UserFilesOutcome outcome = run.run(
      database, host, system, {RunMode::kRepair, false, false, false, run.repairAnswers() + "x"});
  EXPECT_EQ(outcome.code, ExitCode::kFatal);
  const std::vector<std::string> named = linesOf(kind.named);
  const std::vector<std::string> lines = linesOf(outcome.diagnostics);
  ASSERT_EQ(lines.size(), named.size() + 2) << outcome.diagnostics;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 2), named);
  EXPECT_NE(lines[named.size()].find("which cannot exist"), std::string::npos);
  EXPECT_EQ(lines.back(), "morvanel: " + run.fileName() + ": flushing the " + kind.words +
                              " to the disk: injected refusal: device error; " + kind.notAllIn +
                              " may not all be in it");
  // What the pass wrote, and nothing that only a good end adds.
  EXPECT_EQ(held(outcome), kind.entries(run.notesPath()));
}

INSTANTIATE_TEST_SUITE_P(UserFiles, PassFileRun, ::testing::Values(kBrokenNotesFile, kListFile),
                         [](const ::testing::TestParamInfo<PassFileKind>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace morvanel::testing
