// What a run leaves for the standard error: one line with the cause of a failed end, in the
// host's words and with the file, the record and the RIN where there are any, and one line for
// each individual whose notes chain was left as it is, in RIN order.
#include "app/diagnostics/run_diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/repair_run.h"
#include "platform/codepage437.h"
#include "support/fault_injecting_files.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

// Expected ending of the line when a repair stops at a read, a write or an impossible link.
// Failures before the pass, at the flush or at the close have endings of their own, because
// different things are then on the disk.
constexpr char kStopped[] =
    "; the repair stopped there: the RINs shown before it are repaired, a second run repairs the "
    "rest once the cause is mended";

class RunDiagnosticsTest : public RepairRun {
 protected:
  RunDiagnosticsTest() {
    // RIN 1 and RIN 2 each have a note to repair, in notes records 2 and 3.
    database.setNotes(1, 0, "in no chain");
    // A pointer p leads to notes record p + 1, so these two individuals use records 2 and 3. They
    // themselves are RIN 1 and RIN 2 by their order of adding.
    database.addIndividual(1);
    database.addIndividual(2);
    database.setNotes(2, 0, "First\0\0\0stray"s);
    database.setNotes(3, 0, "Second\0\0\0stray"s);
  }

  // The run through the recorder, keys from a redirected input; returns what the standard error
  // gets.
  std::string runThrough(std::string_view input, RunMode mode = RunMode::kRepair) {
    database.writeTo(directory.path());
    terminal = FakeTerminal{/*inputIsConsole=*/false, /*outputIsConsole=*/true};
    terminal.feedInput(input);
    RunDiagnostics diagnostics(&appendCp437AsUtf8Text);
    try {
      code = runProgram(terminal, system, *recorder, mode, diagnostics);
    } catch (const StopRequested&) {
      stopped = true;
      return diagnostics.report(/*withCause=*/false);  // as main tells a stop
    }
    return diagnostics.report();
  }
  std::string repairThrough(RunMode mode = RunMode::kRepair) {
    return runThrough("x" + dir + "\r", mode);
  }
  std::string notesFile() const { return dir + "/NOTES2.DAT"; }
  std::string individualsFile() const { return dir + "/INDIV2.DAT"; }

  const std::string dir = directory.path().string();
  std::unique_ptr<FaultInjectingFiles> recorder = std::make_unique<FaultInjectingFiles>(files);
  ExitCode code = ExitCode::kDone;
  bool stopped = false;
};

// Each refused operation, at its place in the run: the 1st open is the notes file's check
// (line 40), the 2nd its opening for records; reads go individual, notes, individual, notes.
TEST_F(RunDiagnosticsTest, EachRefusalNamesTheOperationTheFileTheRecordAndTheReason) {
  // `nth` counts calls of the one kind from 1. `line` is a function because the expected text
  // needs the fixture's paths.
  struct Case {
    const char* name;
    HostCall call;
    int nth;
    HostError error;
    std::function<std::string()> line;
  };
  // At the flush all writes have been accepted, so the line may not say that the repair stopped at
  // some RIN, only that the disk may lack part of it.
  const std::string written =
      "; every repair was written, but not all may be on the disk: a second run completes the "
      "repair once the cause is mended";
  // Record numbers run one ahead of the RIN: read 3 fetches individuals record 3, which is RIN 2,
  // and read 4 its notes record 3. Writes count apart from reads, so write 2 is that same notes
  // record.
  const Case cases[] = {
      {"the opening for records", HostCall::kOpen, 2, HostError::kDeviceError,
       [&] {
         return notesFile() + ": opening it: injected refusal: device error; nothing was repaired";
       }},
      {"the notes file's length", HostCall::kSize, 1, HostError::kMediaError,
       [&] {
         return notesFile() +
                ": reading its length: injected refusal: media error; nothing was repaired";
       }},
      {"an individual's read", HostCall::kRead, 3, HostError::kMediaError,
       [&] {
         return individualsFile() +
                ": reading individuals record 3 (RIN 2): injected refusal: media error" + kStopped;
       }},
      {"a notes read", HostCall::kRead, 4, HostError::kNotReady,
       [&] {
         return notesFile() + ": reading notes record 3 (RIN 2): injected refusal: not ready" +
                kStopped;
       }},
      {"a write", HostCall::kWrite, 2, HostError::kDiskFull,
       [&] {
         return notesFile() + ": writing notes record 3 (RIN 2): injected refusal: disk full" +
                kStopped;
       }},
      {"a write to a write-protected medium", HostCall::kWrite, 1, HostError::kReadOnlyFileSystem,
       [&] {
         return notesFile() + ": writing notes record 2 (RIN 1): injected refusal: read-only" +
                kStopped;
       }},
      {"the flush", HostCall::kFlush, 1, HostError::kDeviceError,
       [&] {
         return notesFile() + ": flushing the repairs to the disk: injected refusal: device error" +
                written;
       }},
      {"the close after the repair", HostCall::kClose, 2, HostError::kDeviceError,
       [&] {
         return individualsFile() +
                ": closing it: injected refusal: device error; every repair is on the disk";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal is armed only when the nth call arrives. Armed before the run, it would hit the
    // first call of its kind instead.
    recorder->before(c.call, c.nth, [&] { recorder->failNext(c.call, c.error); });
    EXPECT_EQ(repairThrough(), "morvanel: " + c.line() + "\n");
    EXPECT_EQ(code, ExitCode::kFatal);
    // Without a new recorder the counts would go on from this case, and the next one's nth call
    // would fall in the wrong place or not come at all.
    recorder = std::make_unique<FaultInjectingFiles>(files);
  }
}

// A full disk frees the notes file at once; what the host says of its flush and its close then
// must not take the place of the full disk.
TEST_F(RunDiagnosticsTest, AFullDiskIsToldThoughTheFilesFlushAndCloseAreRefusedToo) {
  // All three refusals are armed at the second write. The write fails after 10 bytes, and the
  // other two wait for the next flush and the next close, which come after it.
  recorder->before(HostCall::kWrite, 2, [&] {
    recorder->failNext(HostCall::kWrite, HostError::kDiskFull, 10);
    recorder->failNext(HostCall::kFlush, HostError::kMediaError);
    recorder->failNext(HostCall::kClose, HostError::kDeviceError);
  });
  EXPECT_EQ(repairThrough(), "morvanel: " + notesFile() +
                                 ": writing notes record 3 (RIN 2): injected refusal: disk full" +
                                 kStopped + "\n");
  // Proves that the flush was really tried; without that, the line above would hold even if a
  // later refusal could replace the first cause.
  EXPECT_EQ(recorder->callsOf(HostCall::kFlush).size(), 1u);  // the release's, refused
}

TEST_F(RunDiagnosticsTest, AWriteCutShortWithoutAReasonGivesTheProgramsOwn) {
  // The host takes 100 bytes of the 256 and reports no error, so there are no host's words to
  // quote and the line ends in the program's "Disk full".
  recorder->before(HostCall::kWrite, 1,
                   [&] { recorder->failNext(HostCall::kWrite, HostError::kNone, 100); });
  EXPECT_EQ(repairThrough(), "morvanel: " + notesFile() +
                                 ": writing notes record 2 (RIN 1): Disk full" + kStopped + "\n");
}

TEST_F(RunDiagnosticsTest, AReadOnlyNotesFileIsRefusedAtItsFirstWriteWithTheOpensReason) {
  // Read and write, then write alone refused: the file is opened for reading only.
  recorder->before(HostCall::kOpen, 2, [&] {
    // Two refusals for one opening: each attempt with write access uses up one, and the attempt
    // for reading alone then succeeds. The reason has to be kept from here until the first write,
    // where it is reported.
    recorder->failNext(HostCall::kOpen, HostError::kAccessDenied);
    recorder->failNext(HostCall::kOpen, HostError::kAccessDenied);
  });
  EXPECT_EQ(repairThrough(), "morvanel: " + notesFile() +
                                 ": writing notes record 2 (RIN 1): injected refusal: access "
                                 "denied" +
                                 kStopped + "\n");
}

// Pointers and links are 16-bit values read as signed, and the record is one more than the value:
// 0x8000 is -32768 and gives record -32767, 0xFFFB is -5 and gives -4, 0xFFFF is -1 and gives 0.
// Records start at 1, so none of these can be read.
TEST_F(RunDiagnosticsTest, ALinkToARecordThatCannotExistNamesTheRinAndTheRecord) {
  struct Case {
    const char* name;
    std::uint16_t pointer;
    std::uint16_t link;  // record 2's next link, when the pointer leads there
    std::string line;
  };
  const Case cases[] = {
      {"the individual's own pointer", 0x8000, 0,
       "the notes chain of RIN 3 links to notes record -32767, which cannot exist"},
      {"a link of -5", 4, 0xFFFB,
       "the notes chain of RIN 3 links to notes record -4, which "
       "cannot exist"},
      {"a link of all ones", 4, 0xFFFF,
       "the notes chain of RIN 3 links to notes record 0, which cannot exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pointer 4 leads to record 5, so the case's link goes there. The first case never reaches it,
    // as its own pointer is already impossible.
    database.setNotes(5, c.link, "no end here");
    // Cuts back to the leading record and RINs 1 and 2, so that the individual added next is RIN 3
    // in each case and not one further on each time.
    database.individuals().resize(3 * PafDatabase::kIndividualLength);
    database.addIndividual(c.pointer);
    EXPECT_EQ(repairThrough(), "morvanel: " + c.line + kStopped + "\n");
    EXPECT_EQ(code, ExitCode::kFatal);
  }
}

TEST_F(RunDiagnosticsTest, TheCheckSaysNothingWasWritten) {
  // Read 4 is the same notes record as in a repair, which shows that the check reads in the same
  // order; only the ending of the line differs.
  recorder->before(HostCall::kRead, 4,
                   [&] { recorder->failNext(HostCall::kRead, HostError::kMediaError); });
  EXPECT_EQ(repairThrough(RunMode::kDryRun),
            "morvanel: " + notesFile() +
                ": reading notes record 3 (RIN 2): injected refusal: media error; the check "
                "stopped there, and nothing was written\n");
  EXPECT_EQ(code, ExitCode::kFatal);
}

TEST_F(RunDiagnosticsTest, AUsedUpInputSaysWhereItRanOut) {
  // After the retry prompt, the line that says why the directory's notes file was not taken.
  const std::string missingLine = "morvanel: " + dir + "/missing: No such file or directory";
  struct Case {
    const char* name;
    std::string input;
    RunMode mode;
    std::string line;
  };
  const Case cases[] = {
      {"at the banner", "", RunMode::kRepair, "at the banner; nothing was repaired"},
      {"at the prompt", "x" + dir, RunMode::kRepair,
       "at the directory prompt; nothing was repaired"},
      {"at the retry prompt", "x" + dir + "/missing\r", RunMode::kRepair,
       "at the retry prompt; nothing was repaired\n" + missingLine},
      {"at the check's retry prompt", "x" + dir + "/missing\r", RunMode::kDryRun,
       "at the retry prompt; nothing was checked\n" + missingLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runThrough(c.input, c.mode), "morvanel: the input ran out " + c.line + "\n");
    EXPECT_EQ(code, ExitCode::kFatal);
  }
}

// A quit is no failure, and the not-found report is the program's answer to a directory without
// a notes file to take: neither has a cause line. The one line after a quit says why the notes
// file was not taken.
TEST_F(RunDiagnosticsTest, NoCauseForAQuitABreakOrTheNotFoundReport) {
  const std::string missingIndividuals = dir + "/without";
  std::filesystem::create_directories(missingIndividuals);
  writeFile(missingIndividuals + "/NOTES2.DAT", "two or more bytes");
  struct Case {
    const char* name;
    std::string input;
    bool refuseTheCheck;  // the notes file's first opening refused
    std::string why;
  };
  const Case cases[] = {
      {"a quit after a missing directory", "x" + dir + "/missing\rq", false,
       dir + "/missing: No such file or directory"},
      {"a quit after a missing individuals file", "x" + missingIndividuals + "\rq", false,
       missingIndividuals + "/INDIV2.DAT: No such file or directory"},
      {"a quit after a refused notes file", "x" + dir + "\rq", true,
       notesFile() + ": injected refusal: media error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refuseTheCheck) recorder->failNext(HostCall::kOpen, HostError::kMediaError);
    EXPECT_EQ(runThrough(c.input), "morvanel: " + c.why + "\n");
    EXPECT_EQ(code, ExitCode::kDone);
    recorder = std::make_unique<FaultInjectingFiles>(files);
  }
  database.writeTo(directory.path());
  FakeTerminal console{/*inputIsConsole=*/true, /*outputIsConsole=*/false};
  console.typeText("k" + dir + "\x03" + "k");
  RunDiagnostics diagnostics;
  ASSERT_EQ(runProgram(console, system, files, RunMode::kRepair, diagnostics), ExitCode::kBreak);
  EXPECT_EQ(diagnostics.report(), "");
}

// ---- Why the notes file was not taken -------------------------------------------------------

// Each directory without a notes file to take, and each way a run ends at the retry prompt
// after it: the screen says only "not found", so the standard error's last line says why, in
// the system's words and with the path the program looked at. The repair and the check alike.
TEST_F(RunDiagnosticsTest, EachMissIsNamedLastWhenTheRunEndsAtTheRetryPrompt) {
  namespace fs = std::filesystem;
  fs::create_directories(dir + "/empty");
  fs::create_directories(dir + "/folder/NOTES2.DAT");
  for (const char* size : {"0", "1"}) {
    fs::create_directories(dir + "/bytes" + size);
    writeFile(dir + "/bytes" + size + "/NOTES2.DAT", std::string(size[0] == '1' ? 1 : 0, 'x'));
  }
  fs::create_directories(dir + "/without");
  writeFile(dir + "/without/NOTES2.DAT", "two or more bytes");
  writeFile(dir + "/plain-file", "not a directory");
  struct Cause {
    const char* name;
    std::string typed;  // in code page 437
    std::string why;
  };
  const Cause causes[] = {
      {"a missing directory", dir + "/missing", dir + "/missing: No such file or directory"},
      {"a missing directory within one", dir + "/missing/deeper",
       dir + "/missing/deeper: No such file or directory"},
      {"a file named as the directory", dir + "/plain-file", dir + "/plain-file: Not a directory"},
      {"a missing notes file", dir + "/empty",
       dir + "/empty/NOTES2.DAT: No such file or directory"},
      {"a directory named as the notes file", dir + "/folder",
       dir + "/folder/NOTES2.DAT: Is a directory"},
      {"an empty notes file", dir + "/bytes0",
       dir + "/bytes0/NOTES2.DAT: holds fewer than 2 bytes"},
      {"a notes file of 1 byte", dir + "/bytes1",
       dir + "/bytes1/NOTES2.DAT: holds fewer than 2 bytes"},
      {"a missing individuals file", dir + "/without",
       dir + "/without/INDIV2.DAT: No such file or directory"},
      {"another drive, in the program's own name", "d:\\Stammb\x84ume",
       "d:\\Stammb\xc3\xa4ume\\NOTES2.DAT: Device unavailable"},
  };
  for (const RunMode mode : {RunMode::kRepair, RunMode::kDryRun}) {
    const bool check = mode == RunMode::kDryRun;
    for (const Cause& cause : causes) {
      SCOPED_TRACE(std::string(cause.name) + (check ? ", the check" : ", the repair"));
      const std::string why = "morvanel: " + cause.why + "\n";
      const std::string answer = "x" + cause.typed + "\r";

      EXPECT_EQ(runThrough(answer + "q", mode), why);
      EXPECT_EQ(code, ExitCode::kDone);

      system.stopAfterChecks = 1000;  // counting only
      system.checks = 0;
      EXPECT_EQ(runThrough(answer, mode),
                "morvanel: the input ran out at the retry prompt; " +
                    std::string(check ? "nothing was checked\n" : "nothing was repaired\n") + why);
      EXPECT_EQ(code, ExitCode::kFatal);

      // Stopped at the last step the used-up input reached: the retry prompt's key wait.
      system.stopAfterChecks = system.checks - 1;
      system.checks = 0;
      stopped = false;
      EXPECT_EQ(runThrough(answer, mode), why);
      EXPECT_TRUE(stopped);
      system.stopAfterChecks = -1;
    }
  }
}

// Only the last directory answered counts: R forgets the miss before, and a good directory then
// leaves no line; another miss is told for itself.
TEST_F(RunDiagnosticsTest, AMissIsForgottenOnceAnotherDirectoryIsAnswered) {
  std::filesystem::create_directories(dir + "/empty");
  const std::string missing = "x" + dir + "/missing\rr";
  EXPECT_EQ(runThrough(missing + dir + "\r"), "");
  EXPECT_EQ(code, ExitCode::kDone);
  EXPECT_EQ(notesAfter().substr(256, 256),
            std::string("\0\0First\0\0\0", 10) + std::string(246, '\0'));
  EXPECT_EQ(runThrough(missing + dir + "/empty\rq", RunMode::kDryRun),
            "morvanel: " + dir + "/empty/NOTES2.DAT: No such file or directory\n");
  EXPECT_EQ(code, ExitCode::kDone);
  EXPECT_EQ(runThrough(missing),
            "morvanel: the input ran out at the directory prompt; nothing "
            "was repaired\n");
}

// ---- Other programs ---------------------------------------------------------------------------

// The notes file's check refused because another program keeps the file: the not-found report
// as for every refusal of that open, and, once the run has ended at the retry prompt after it,
// the line that says why. Only the opening of the last directory answered counts.
TEST_F(RunDiagnosticsTest, ANotesFileAnotherProgramKeepsIsNamedWhenTheRunEndsAtTheRetryPrompt) {
  const std::string keptLine = "morvanel: " + notesFile() +
                               ": another program has it open: close that program and run "
                               "morvanel again\n";
  struct Case {
    const char* name;
    std::string input;
    RunMode mode;
    HostError refusal;
    std::string errors;
    ExitCode code;
  };
  const Case cases[] = {
      {"a quit", "x" + dir + "\rq", RunMode::kRepair, HostError::kLockedOrShared, keptLine,
       ExitCode::kDone},
      {"the check's quit", "x" + dir + "\rq", RunMode::kDryRun, HostError::kLockedOrShared,
       keptLine, ExitCode::kDone},
      {"the input used up", "x" + dir + "\r", RunMode::kRepair, HostError::kLockedOrShared,
       "morvanel: the input ran out at the retry prompt; nothing was repaired\n" + keptLine,
       ExitCode::kFatal},
      {"another cause", "x" + dir + "\rq", RunMode::kRepair, HostError::kMediaError,
       "morvanel: " + notesFile() + ": injected refusal: media error\n", ExitCode::kDone},
      {"another directory then, without the file", "x" + dir + "\rr" + dir + "/missing\rq",
       RunMode::kRepair, HostError::kLockedOrShared,
       "morvanel: " + dir + "/missing: No such file or directory\n", ExitCode::kDone},
      {"the same directory again, free by then", "x" + dir + "\rr" + dir + "\r", RunMode::kRepair,
       HostError::kLockedOrShared, "", ExitCode::kDone},
      {"the input used up at the prompt after it", "x" + dir + "\rr", RunMode::kRepair,
       HostError::kLockedOrShared,
       "morvanel: the input ran out at the directory prompt; nothing was repaired\n",
       ExitCode::kFatal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->failNext(HostCall::kOpen, c.refusal);
    EXPECT_EQ(runThrough(c.input, c.mode), c.errors);
    EXPECT_EQ(code, c.code);
    recorder = std::make_unique<FaultInjectingFiles>(files);
  }
}

// The notes file taken by another program's lease between its check and its opening for records:
// the run ends there, before it opens the individuals file, and says which file and what to do.
TEST_F(RunDiagnosticsTest, ANotesFileAnotherProgramTookAfterItsCheckIsNamed) {
  const std::string keptLine = "morvanel: " + notesFile() +
                               ": another program has it open: close that program and run "
                               "morvanel again; nothing was ";
  for (const RunMode mode : {RunMode::kRepair, RunMode::kDryRun}) {
    const bool check = mode == RunMode::kDryRun;
    SCOPED_TRACE(check ? "the check" : "the repair");
    // Every access the opening tries: read and write, write, read for the repair; read for the
    // check.
    const int accessesTried = check ? 1 : 3;
    recorder->before(HostCall::kOpen, 2, [&] {
      for (int access = 0; access < accessesTried; ++access)
        recorder->failNext(HostCall::kOpen, HostError::kLockedOrShared);
    });
    EXPECT_EQ(repairThrough(mode), keptLine + (check ? "checked\n" : "repaired\n"));
    EXPECT_EQ(code, ExitCode::kFatal);
    const std::vector<HostCallRecord> opens = recorder->callsOf(HostCall::kOpen);
    ASSERT_EQ(opens.size(), static_cast<std::size_t>(1 + accessesTried));
    EXPECT_EQ(opens.back().hostName, notesFile());
    EXPECT_EQ(opens.back().error, HostError::kLockedOrShared);
    EXPECT_TRUE(recorder->callsOf(HostCall::kWrite).empty());
    recorder = std::make_unique<FaultInjectingFiles>(files);
  }
}

// Another program let in to a data file kept to the repair, before any of its writes: that
// write and every later one are not made, the run ends with the fatal report, and the one line
// says which file and what to do. Neither ALL DONE nor a success follows.
TEST_F(RunDiagnosticsTest, AFileLetToAnotherProgramBeforeAWriteEndsTheRunWithoutIt) {
  for (const bool individuals : {false, true}) {
    for (int write = 1; write <= 2; ++write) {
      const std::string file = individuals ? individualsFile() : notesFile();
      SCOPED_TRACE(file + " before write " + std::to_string(write));
      recorder->before(HostCall::kWrite, write, [&] { recorder->endKeepingOf(file); });
      const std::string errors = repairThrough();
      EXPECT_EQ(errors, "morvanel: " + file +
                            ": another program asked for it while the repair waited: close that "
                            "program and run morvanel again to finish the repair\n");
      EXPECT_EQ(code, ExitCode::kFatal);
      std::string screen;
      for (int number = 1; number <= 25; ++number)
        screen += row(number) + "\n";
      EXPECT_EQ(screen.find("ALL DONE"), std::string::npos) << screen;
      EXPECT_NE(screen.find("No RESUME in line 400"), std::string::npos) << screen;
      const std::vector<HostCallRecord> writes = recorder->callsOf(HostCall::kWrite);
      ASSERT_EQ(writes.size(), static_cast<std::size_t>(write));
      EXPECT_EQ(writes.back().error, HostError::kNoLongerKept);
      EXPECT_EQ(writes.back().count, 0u);
      const std::string notes = notesAfter();
      EXPECT_EQ(notes.substr(512, 256), database.notes().substr(512, 256))
          << "RIN 2's record written without the file";
      EXPECT_EQ(notes.substr(256, 256) == database.notes().substr(256, 256), write == 1);
      EXPECT_EQ(recorder->callsOf(HostCall::kFlush).size(), write == 1 ? 0u : 1u)
          << "what was written is flushed";
      recorder = std::make_unique<FaultInjectingFiles>(files);
    }
  }
}

// The individuals file is only read, and kept from writers until its close: one that has it open
// refuses a repair before it writes and is told after a check; a lease refused for another cause
// is told and the run goes on.
TEST_F(RunDiagnosticsTest, TheIndividualsFileIsReadOnlyAndKeptFromWritersToItsClose) {
  const std::string writerRefuses =
      "morvanel: " + individualsFile() +
      ": another program has it open: close that program and run morvanel again; nothing was "
      "repaired\n";
  const std::string writerWarned =
      "morvanel: " + individualsFile() +
      ": another program has it open for writing: what this check shows may change before a "
      "repair\n";
  const std::string notMadeSure = "morvanel: " + individualsFile() +
                                  ": could not make sure that no other program has it open: "
                                  "injected refusal: access denied\n";
  struct Case {
    const char* name;
    RunMode mode;
    HostError refusal;
    std::string errors;
    ExitCode code;
  };
  const Case cases[] = {
      {"kept", RunMode::kRepair, HostError::kNone, "", ExitCode::kDone},
      {"a writer, the repair", RunMode::kRepair, HostError::kLockedOrShared, writerRefuses,
       ExitCode::kFatal},
      {"a writer, the check", RunMode::kDryRun, HostError::kLockedOrShared, writerWarned,
       ExitCode::kRepairsPending},
      {"no right to keep it", RunMode::kRepair, HostError::kAccessDenied, notMadeSure,
       ExitCode::kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusal != HostError::kNone) {
      recorder->before(HostCall::kKeep, 2, [&] { recorder->failNext(HostCall::kKeep, c.refusal); });
    }
    EXPECT_EQ(repairThrough(c.mode), c.errors);
    EXPECT_EQ(code, c.code);
    const std::vector<HostCallRecord> opens = recorder->callsOf(HostCall::kOpen);
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[2].hostName, individualsFile());
    EXPECT_EQ(opens[2].access, FileAccess::kReadOnly);
    const std::vector<HostCallRecord> kept = recorder->callsOf(HostCall::kKeep);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].handle, opens[2].handle);
    EXPECT_EQ(kept[1].keeping, Keeping::kSharedWithReaders);
    const bool written = !recorder->callsOf(HostCall::kWrite).empty();
    EXPECT_EQ(written, c.mode == RunMode::kRepair && c.code == ExitCode::kDone);
    // Given back with its close, after the last write and its flush.
    const std::vector<HostCallRecord>& calls = recorder->calls();
    const auto close = std::find_if(calls.begin(), calls.end(), [&](const HostCallRecord& call) {
      return call.call == HostCall::kClose && call.handle == opens[2].handle;
    });
    ASSERT_NE(close, calls.end());
    EXPECT_TRUE(std::none_of(close, calls.end(), [](const HostCallRecord& call) {
      return call.call == HostCall::kWrite;
    }));
    EXPECT_EQ(individualsAfter(), database.individuals());
    recorder = std::make_unique<FaultInjectingFiles>(files);
  }
}

// ---- The chains' lines handed out as they come ------------------------------------------------

// Held, every line waits for the report; with an outlet, the lines go out a batch at a time, in
// the order named, and the report begins with the rest.
TEST(ChainLinesHandedOut, GoABatchAtATimeAndTheReportHasTheRest) {
  RunDiagnostics held;
  RunDiagnostics handing;
  std::vector<std::string> batches;
  handing.handChainLinesTo([&batches](std::string_view lines) { batches.emplace_back(lines); });
  const std::size_t named = 2 * RunDiagnostics::kChainBatch + 3;
  for (std::size_t i = 1; i <= named; ++i) {
    const auto rin = static_cast<std::int32_t>(i);
    for (RunDiagnostics* diagnostics : {&held, &handing}) {
      if (i % 3 == 0) {
        diagnostics->noteBrokenChain({rin, 40, ChainBreak::kLoopsBack});
      } else {
        diagnostics->noteJoin({rin * 1000, rin, static_cast<std::uint16_t>(i % 32768 + 1)});
      }
    }
    EXPECT_EQ(batches.size(), i / RunDiagnostics::kChainBatch) << i;
  }
  for (RunDiagnostics* diagnostics : {&held, &handing})
    diagnostics->noteInputUsedUp(InputWait::kPrompt);
  const std::string all = held.report();
  std::string handedOut;
  for (const std::string& batch : batches)
    handedOut += batch;
  EXPECT_EQ(handedOut + handing.report(), all);
  EXPECT_EQ(std::count(handedOut.begin(), handedOut.end(), '\n'),
            static_cast<std::ptrdiff_t>(2 * RunDiagnostics::kChainBatch));
  EXPECT_NE(all.find("morvanel: RIN 1000: notes chain joins RIN 1's at notes record 2\n"
                     "morvanel: RIN 2000: notes chain joins RIN 2's at notes record 3\n"
                     "morvanel: RIN 3: notes chain left as it is: it loops back to notes record "
                     "40\n"),
            std::string::npos);
}

// The longest numbers a line can hold, and the smallest.
TEST(ChainLinesHandedOut, TheLongestAndShortestNumbersAreWrittenWhole) {
  RunDiagnostics diagnostics;
  diagnostics.noteJoin({2147483647, 1000000000, 32768});
  diagnostics.noteJoin({10, 9, 1});
  diagnostics.noteBrokenChain({2147483647, 65535, ChainBreak::kPastTheEnd});
  EXPECT_EQ(diagnostics.report(),
            "morvanel: RIN 2147483647: notes chain joins RIN 1000000000's at notes record 32768\n"
            "morvanel: RIN 10: notes chain joins RIN 9's at notes record 1\n"
            "morvanel: RIN 2147483647: notes chain left as it is: notes record 65535 lies past the "
            "end of NOTES2.DAT\n");
}

// ---- Broken chains --------------------------------------------------------------------------

class BrokenChains : public RunDiagnosticsTest {
 protected:
  // The order of adding gives the individuals RINs 3 to 7, after the two of the base class. Links
  // count like pointers, one below the record: link 3 in record 4 leads back to record 4, and link
  // 5 in record 5 leads to record 6. RIN 4 has a chain that can be repaired, so the pass must
  // carry on after a broken one.
  BrokenChains() {
    database.setNotes(4, 3, "loops on itself");  // RIN 3
    database.setNotes(5, 5, "no end");           // RIN 5: on to record 6, whose link is 0
    database.setNotes(6, 0, "no end either");
    database.setNotes(7, 0, "Fine\0\0\0stray"s);  // RIN 4
    database.addIndividual(3);
    database.addIndividual(6);
    database.addIndividual(4);
    // 0x0100 is 256 and leads to record 257, while the notes end at record 7.
    database.addIndividual(0x0100);  // RIN 6: past the end
    // A chain shared by two individuals is reported for each of them, so the second must not be
    // passed over as already seen.
    database.addIndividual(3);       // RIN 7 shares RIN 3's loop
  }
  // The check's count of broken chains, from its screen.
  std::string brokenCountRow() const { return row(11); }
};

TEST_F(BrokenChains, EachIsNamedInRinOrderWithHowItBroke) {
  const std::string expected =
      "morvanel: RIN 3: notes chain left as it is: it loops back to notes record 4\n"
      "morvanel: RIN 5: notes chain left as it is: notes record 6 has no note end and links to "
      "0\n"
      "morvanel: RIN 6: notes chain left as it is: notes record 257 lies past the end of "
      "NOTES2.DAT\n"
      "morvanel: RIN 7: notes chain joins RIN 3's at notes record 4\n"
      "morvanel: RIN 7: notes chain left as it is: it loops back to notes record 4\n";
  EXPECT_EQ(repairThrough(RunMode::kDryRun), expected);
  EXPECT_EQ(code, ExitCode::kRepairsPending);
  EXPECT_EQ(brokenCountRow(), std::string(20, ' ') + "Broken note chains, left as they are: 4.");
  EXPECT_EQ(repairThrough(), expected);
  EXPECT_EQ(code, ExitCode::kDone);
}

TEST_F(BrokenChains, AreNamedBeforeTheCauseOfAFailedEnd) {
  // Read 13 is the individuals record of RIN 6. By then RINs 3 and 5 have been noted, while RIN
  // 6's pointer is still unread and RIN 7 is not reached, so neither may appear among the broken
  // chains.
  recorder->before(HostCall::kRead, 13,
                   [&] { recorder->failNext(HostCall::kRead, HostError::kDeviceError); });
  const std::string errors = repairThrough();
  EXPECT_EQ(code, ExitCode::kFatal);
  // The lines for the chains come first and the cause last, so a failed end does not lose what the
  // pass had already found.
  EXPECT_EQ(errors,
            "morvanel: RIN 3: notes chain left as it is: it loops back to notes record 4\n"
            "morvanel: RIN 5: notes chain left as it is: notes record 6 has no note end and "
            "links to 0\n"
            "morvanel: " +
                individualsFile() +
                ": reading individuals record 7 (RIN 6): injected refusal: device error" +
                kStopped + "\n");
}

}  // namespace
}  // namespace morvanel::testing
