// The dry run walks as the repair walks and writes nothing: it shows the RIN of each individual
// whose record would change, counts the walks that end without reaching a note's end, those that
// join another chain and the notes records no chain reaches that hold text, and ends with 4 when
// some note would change, 0 when none would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/repair_run.h"
#include "support/fault_injecting_files.h"
#include "support/joined_chains.h"
#include "support/pass_transcript.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

// The s suffix keeps the three NULs. Built from a plain C string, the value would stop at the
// first NUL and be empty.
const std::string kNul3 = "\0\0\0"s;
constexpr std::string_view kFatalReport =
    "\r\nNo RESUME in line 400 of module MORVANEL at address 0190:0013\r\n";

// The check's last lines: each count after the first only when it is not 0.
std::string checkDone(int notesToRepair, int brokenChains, int joins = 0, int unreached = 0) {
  // The repair count is printed even when it is 0. The optional lines follow in a fixed order,
  // because the tests compare the whole ending as one string.
  std::string lines = "**** CHECK DONE ****\r\nNotes to repair: " + std::to_string(notesToRepair) +
                      ". Nothing was written.\r\n";
  if (brokenChains > 0) {
    lines += "Broken note chains, left as they are: " + std::to_string(brokenChains) + ".\r\n";
  }
  if (joins > 0) lines += "Note chains that join another: " + std::to_string(joins) + ".\r\n";
  if (unreached > 0) {
    lines += "Notes records no chain reaches, holding text: " + std::to_string(unreached) + ".\r\n";
  }
  return lines;
}

// Runs the program in dry-run mode over a recording layer, so a test can check both what the files
// hold afterwards and which host calls were made.
class DryRun : public RepairRun {
 protected:
  DryRun() { terminal = FakeTerminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false}; }

  // The database goes to disk and its notes are copied before the run, so the later comparison is
  // against what the run started from. The recorder is shared by all the runs of one test, so
  // earlier calls are dropped here. A test that wants another terminal must assign it before this
  // call, which feeds the input to the current one.
  ExitCode check(std::string_view input) {
    database.writeTo(directory.path());
    originalNotes = database.notes();
    recording.forgetCalls();
    terminal.feedInput(input);
    return runProgram(terminal, system, recording, RunMode::kDryRun);
  }
  ExitCode check() { return check("x" + directory.path().string() + "\r"); }

  // Comparing contents is not enough, since writing a record back unchanged would leave the files
  // equal. The recorded calls show such a write, and also a flush, a created file or an open that
  // asks for more than reading.
  void expectNothingWritten() const {
    EXPECT_EQ(notesAfter(), originalNotes);
    EXPECT_EQ(individualsAfter(), database.individuals());
    for (HostCall call : {HostCall::kWrite, HostCall::kFlush, HostCall::kCreate}) {
      EXPECT_TRUE(recording.callsOf(call).empty()) << static_cast<int>(call);
    }
    for (const HostCallRecord& open : recording.callsOf(HostCall::kOpen)) {
      EXPECT_EQ(open.access, FileAccess::kReadOnly) << open.hostName;
    }
  }

  FaultInjectingFiles recording{files};
};

// Each case builds its database; notes record 1 is in no chain. A record the database grows by
// without being set holds text ('z').
struct CheckCase {
  const char* name;
  std::function<void(PafDatabase&)> build;
  // In the order they are shown. The size of this list also gives the expected repair count and
  // decides the exit code.
  std::vector<int> rins;  // the RINs shown
  // Counted per individual, not per damaged record: two individuals whose walks break at the same
  // place count as 2.
  int brokenChains;
  int joins = 0;      // chains that join another
  int unreached = 0;  // records no chain reaches, holding text
};

// A pointer or link counts records from 0 and setNotes from 1, so addIndividual(1) starts at notes
// record 2 and a link of 2 leads to record 3. RINs follow the order of the addIndividual calls,
// from 1. A pointer of 0 means no notes.
const CheckCase kCheckCases[] = {
    {"a stray byte after the terminator",
     [](PafDatabase& db) {
       db.addIndividual(1);
       // The text is 14 bytes, so the terminator takes bytes 14 to 16. The note ends at 17, and
       // what follows, padding included, would be cleared.
       db.setNotes(2, 0, "Born in Leeds." + kNul3 + "stray", 'q');
     },
     {1},
     0},
    {"clean records and a terminator at the text's last three bytes",
     [](PafDatabase& db) {
       db.addIndividual(0);
       db.addIndividual(1);
       db.addIndividual(2);
       db.setNotes(2, 0, "Clean" + kNul3, '\0');
       // 251 bytes and three NULs fill the 254-byte text exactly, leaving nothing after the
       // terminator to clear.
       db.setNotes(3, 0, std::string(251, 'y') + kNul3);
     },
     {},
     0},
    {"a chain of two records, the note ending in the second",
     [](PafDatabase& db) {
       db.addIndividual(1);
       db.setNotes(2, 2, "first part, no end");
       db.setNotes(3, 0, "second" + kNul3 + "junk");
     },
     {1},
     0},
    {"a shared last record, the individual from its start first",
     [](PafDatabase& db) {
       // RIN 1 goes through record 2 to record 3 and would clear its junk. RIN 2 starts at record
       // 3 and is not shown, although the file still holds the junk: the check has to see the
       // record as the repair would have left it.
       db.addIndividual(1);
       db.addIndividual(2);
       db.setNotes(2, 2, "first part, no end");
       db.setNotes(3, 0, "shared end" + kNul3 + "junk");
     },
     {1},
     0,
     1},
    {"a shared last record, the individual from its middle first",
     [](PafDatabase& db) {
       db.addIndividual(2);
       db.addIndividual(1);
       db.setNotes(2, 2, "first part, no end");
       db.setNotes(3, 0, "shared end" + kNul3 + "junk");
     },
     {1},
     0,
     1},
    {"a split terminator found after another individual's clear of the same record",
     [](PafDatabase& db) {
       db.addIndividual(2);  // RIN 1 clears record 3 from its terminator
       db.addIndividual(1);  // RIN 2 arrives from a text ending in two NULs: all of it
       // 252 bytes and two NULs fill record 2. With the one NUL that begins record 3 they make a
       // terminator split over both records, so the note ends after byte 0 of record 3 and "text"
       // would go too. RIN 1, starting at record 3, finds the whole terminator at byte 5 and would
       // clear only what follows it.
       db.setNotes(2, 2, std::string(252, 'a') + "\0\0"s);
       db.setNotes(3, 0, "\0text"s + kNul3 + "junk");
     },
     {1, 2},
     0,
     1},
    {"the same records the other way round: the second finds it clean",
     [](PafDatabase& db) {
       db.addIndividual(1);
       db.addIndividual(2);
       db.setNotes(2, 2, std::string(252, 'a') + "\0\0"s);
       db.setNotes(3, 0, "\0text"s + kNul3 + "junk");
     },
     {1},
     0,
     1},
    {"a record cleared by an earlier individual ends a later walk early",
     [](PafDatabase& db) {
       db.addIndividual(1);  // RIN 1: a split terminator clears all of record 3
       db.addIndividual(2);  // RIN 2: record 3 alone had no terminator; cleared, it has one
       db.setNotes(2, 2, std::string(252, 'a') + "\0\0"s);
       // RIN 1 would leave this record all NUL, so RIN 2 finds a terminator at its start and does
       // not follow the link to record 4. Record 4 is then unreached and its text counted, and no
       // chain is broken.
       db.setNotes(3, 3, "\0no end of its own, links on"s);
       db.setNotes(4, 0, "no end, zero link");
     },
     {1},
     0,
     1,
     1},
    {"each way a chain breaks, once per individual",
     [](PafDatabase& db) {
       // 0x0100 is 256, so the walk asks for record 257 of a file that has five.
       db.addIndividual(0x0100);  // past the end of the notes
       db.addIndividual(2);       // a loop: record 3 links back to itself
       db.addIndividual(3);       // no terminator, next link 0
       db.addIndividual(4);       // a chain that ends well
       // Record 2 is skipped here, so it holds the filler text and is the one unreached record
       // counted.
       db.setNotes(3, 2, "loops");
       db.setNotes(4, 0, "no terminator, zero link");
       db.setNotes(5, 0, "fine" + kNul3 + "junk");
     },
     {4},
     3,
     0,
     1},
    {"broken chains and nothing to repair",
     [](PafDatabase& db) {
       db.addIndividual(2);
       db.setNotes(3, 0, "no terminator, zero link");
     },
     {},
     1,
     0,
     1},
    {"three individuals with the same notes pointer: the later two join",
     [](PafDatabase& db) {
       // The first individual owns the chain and the other two join it, hence 2 joins. They find
       // the record already clean, so RIN 1 alone is shown.
       for (int i = 0; i < 3; ++i)
         db.addIndividual(1);
       db.setNotes(2, 0, "Shared" + kNul3 + "stray");
     },
     {1},
     0,
     2},
    {"a chain that joins another in its middle", addChainJoiningAnotherInItsMiddle, {1}, 0, 1},
    {"a chain that joins a broken one breaks where it does", addChainJoiningALoop, {}, 2, 1},
    {"two chains past the end of the notes share nothing",
     [](PafDatabase& db) {
       // Both walks break before reading a record, so there is none to share and no join is
       // counted.
       db.addIndividual(0x0100);
       db.addIndividual(0x0100);
     },
     {},
     2},
    {"records no chain reaches: those with text counted",
     [](PafDatabase& db) {
       db.addIndividual(1);
       db.setNotes(2, 0, "Note" + kNul3, '\0');
       db.setNotes(3, 0, "", '\0');       // all NUL
       db.setNotes(4, 0x1234, "", '\0');  // a link, but its text all NUL
       db.setNotes(5, 0, "deleted note", '\0');
       db.setNotes(6, 0, std::string(253, '\0') + "!");  // its last byte
       // Counted are record 5 and record 6, whose only text is its 254th byte. The incomplete
       // record at the end of the file is not counted, though it holds text.
       db.notes() += "a partial record";
     },
     {},
     0,
     0,
     2},
    {"records no chain reaches: only up to record 32,768",
     [](PafDatabase& db) {
       db.addIndividual(1);
       // This replaces the whole notes file, so it must come before the setNotes calls. The
       // largest 16-bit signed link is 32767, which leads to record 32768. Record 32769 is beyond
       // any link, and its text is not counted.
       db.notes().assign(32769 * PafDatabase::kNotesLength, '\0');
       db.setNotes(2, 0, "Note" + kNul3, '\0');
       db.setNotes(32768, 0, "reachable", '\0');
       db.setNotes(32769, 0, "beyond every link", '\0');
     },
     {},
     0,
     0,
     1},
};

TEST_F(DryRun, ShowsTheRinsWhoseRecordsWouldChangeAndWritesNothing) {
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    database = PafDatabase();
    // This text is never part of an unreached count: record 1 would need a link of 0, which means
    // no link.
    database.setNotes(1, 0, "in no chain");
    c.build(database);
    // A new terminal for each case, so that the transcript holds the output of this run alone.
    terminal = FakeTerminal{false, false};
    const ExitCode code = check();
    const PassTranscript pass = passTranscript(terminal.output());
    EXPECT_EQ(pass.rins, c.rins);
    EXPECT_EQ(pass.ending,
              checkDone(static_cast<int>(c.rins.size()), c.brokenChains, c.joins, c.unreached));
    // Only a record that would change alters the exit code. Broken chains, joins and unreached
    // text by themselves still end with kDone.
    EXPECT_EQ(code, c.rins.empty() ? ExitCode::kDone : ExitCode::kRepairsPending);
    expectNothingWritten();
  }
}

TEST_F(DryRun, TheTranscriptIsTheReportByteForByte) {
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(0);
  database.addIndividual(1);
  // RIN 1 has no notes, RIN 2 has stray bytes and RIN 3 points past the end, so the report shows
  // RIN 2 and counts one repair and one broken chain.
  database.addIndividual(0x0100);
  database.setNotes(2, 0, "Note" + kNul3 + "stray");
  EXPECT_EQ(check(), ExitCode::kRepairsPending);
  const std::string output = terminal.output();
  const std::string report =
      "**** STANDBY ****\r\nChecking Notes for RIN#  \r\n 2 \r\n" + checkDone(1, 1);
  // Without this stop, a shorter output would make the unsigned subtraction below wrap and substr
  // throw. Only the tail is compared, as other output may come before the report.
  ASSERT_GE(output.size(), report.size());
  EXPECT_EQ(output.substr(output.size() - report.size()), report);
}

// Each count that is not 0 on the row after the one before it.
TEST_F(DryRun, TheCompletionLinesStandAtTheirPlaces) {
  const std::string broken = "Broken note chains, left as they are: 1.";
  const std::string joins = "Note chains that join another: 1.";
  const std::string unreached = "Notes records no chain reaches, holding text: 1.";
  const struct {
    bool broken, joins, unreached;
    std::vector<std::string> rows;  // from row 11
  } cases[] = {
      {false, false, false, {}},
      {true, false, false, {broken}},
      {false, true, false, {joins}},
      {false, false, true, {unreached}},
      {true, false, true, {broken, unreached}},
      {true, true, true, {broken, joins, unreached}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.broken) + std::to_string(c.joins) + std::to_string(c.unreached));
    database = PafDatabase();
    database.addIndividual(1);
    database.setNotes(2, 0, "Note" + kNul3 + "stray");
    // The second individual joins the first one's chain and finds the record already clean, so the
    // repair count stays 1 in each case.
    if (c.joins) database.addIndividual(1);
    if (c.broken) database.addIndividual(0x0100);
    if (c.unreached) database.setNotes(3, 0, "A deleted note", '\0');
    terminal = FakeTerminal{/*inputIsConsole=*/false, /*outputIsConsole=*/true};
    EXPECT_EQ(check(), ExitCode::kRepairsPending);
    EXPECT_EQ(row(6), progressRow("1"));
    EXPECT_EQ(row(8), std::string(30, ' ') + "**** CHECK DONE ****");
    EXPECT_EQ(row(10), std::string(20, ' ') + "Notes to repair: 1. Nothing was written.");
    EXPECT_EQ(row(9), "");
    // The loop runs one row past the last expected line to check that it is empty. With no
    // optional lines, row 11 itself must be empty.
    for (std::size_t i = 0; i <= c.rows.size(); ++i) {
      const int number = 11 + static_cast<int>(i);
      SCOPED_TRACE("row " + std::to_string(number));
      EXPECT_EQ(row(number), i < c.rows.size() ? std::string(20, ' ') + c.rows[i] : "");
    }
  }
}

TEST_F(DryRun, AFatalPointerEndsWithTheUsualReportAndNoCompletion) {
  database.addIndividual(1);
  // As a signed 16-bit value 0x9000 is -28672, which gives record number -28671. Unlike a pointer
  // past the end, this ends the run instead of counting as a broken chain.
  database.addIndividual(0x9000);  // a record number below 1
  database.addIndividual(1);
  database.setNotes(2, 0, "Note" + kNul3 + "stray");
  EXPECT_EQ(check(), ExitCode::kFatal);
  const PassTranscript pass = passTranscript(terminal.output());
  EXPECT_EQ(pass.rins, std::vector<int>{1});
  // Compared as a prefix, so output after the report does not matter. An ending shorter than the
  // report fails the comparison without throwing.
  EXPECT_EQ(pass.ending.substr(0, kFatalReport.size()), kFatalReport);
  EXPECT_EQ(terminal.output().find("CHECK DONE"), std::string::npos);
  EXPECT_EQ(terminal.output().find("Notes to repair"), std::string::npos);
  expectNothingWritten();
}

TEST_F(DryRun, TheNotFoundReportAndItsQuitEndAsInARepair) {
  database.addIndividual(1);
  database.setNotes(2, 0, "Note" + kNul3 + "stray");
  // The database in the directory has a note to repair, but the path typed names a folder that
  // does not exist. No pass runs before the q, so the code is kDone and not kRepairsPending.
  EXPECT_EQ(check("x" + (directory.path() / "missing").string() + "\rq"), ExitCode::kDone);
  EXPECT_NE(terminal.output().find("NOTES2.DAT not found in "), std::string::npos);
  EXPECT_TRUE(recording.callsOf(HostCall::kCreate).empty());
}

}  // namespace
}  // namespace morvanel::testing
