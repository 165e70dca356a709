// What the pass finds beyond the notes it repairs, in every run that walks the chains first (the
// repair, the check, the undo file's first walk), with the broken-notes file and without: each
// chain that joins one an earlier individual's walk read, named once on the standard error in
// RIN order; and the notes records no chain reaches that hold text, counted by the check and
// saved by -s FILE in groups that follow their links. The walk and the repair stay as they were,
// and the repair reads those records only with -s, after its last write.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/broken_notes/broken_notes_file.h"
#include "app/program.h"
#include "app/undo/undo_journal.h"
#include "platform/codepage437.h"
#include "platform/posix_host_files.h"
#include "support/fake_host_system.h"
#include "support/fake_terminal.h"
#include "support/fault_injecting_files.h"
#include "support/joined_chains.h"
#include "support/paf_database.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

const std::string kNul3 = "\0\0\0"s;

enum class Kind { kRepair, kCheck, kKeepingUndo };
constexpr Kind kKinds[] = {Kind::kRepair, Kind::kCheck, Kind::kKeepingUndo};

const char* nameOf(Kind kind) {
  switch (kind) {
    case Kind::kRepair:
      return "the repair";
    case Kind::kCheck:
      return "the check";
    case Kind::kKeepingUndo:
      return "the repair keeping an undo file";
  }
  return "";
}

struct Findings {
  ExitCode code = ExitCode::kDone;
  std::string transcript;
  std::string diagnostics;           // what the standard error gets
  std::optional<std::string> saved;  // the broken-notes file, with -s
  std::string notes;                 // NOTES2.DAT after the run
  std::vector<HostCallRecord> calls;
};

// The program in-process as main runs it, on a database in a scratch directory, with the user's
// files created first and settled after.
class FindingsRun {
 public:
  Findings run(const PafDatabase& database, Kind kind, bool saving,
               const std::function<void(FaultInjectingFiles&)>& prepare = {}) {
    database.writeTo(data.path());
    ::unlink(savedName().c_str());
    ::unlink(undoName().c_str());
    FaultInjectingFiles host{posix};
    if (prepare) prepare(host);
    BrokenNotesFile::Creation saved;
    if (saving) saved = BrokenNotesFile::create(posix, savedName(), &appendCp437AsUtf8Text);
    UndoJournal::Creation undo;
    if (kind == Kind::kKeepingUndo) undo = UndoJournal::create(posix, undoName());
    const UserFiles userFiles{undo.journal.get(), saved.file.get()};
    FakeTerminal terminal{/*inputIsConsole=*/false, /*outputIsConsole=*/false};
    terminal.feedInput("x" + data.path().string() + "\r");
    FakeHostSystem system;
    RunDiagnostics diagnostics;
    Findings findings;
    findings.code = runProgram(terminal, system, host,
                               kind == Kind::kCheck ? RunMode::kDryRun : RunMode::kRepair,
                               diagnostics, userFiles);
    settleUserFiles(userFiles, diagnostics);
    findings.transcript = terminal.output();
    findings.diagnostics = diagnostics.report();
    if (saving) findings.saved = readFile(savedName());
    findings.notes = readFile(data.path() / "NOTES2.DAT");
    findings.calls = host.calls();
    return findings;
  }

  std::string savedName() const { return (userDirectory.path() / "broken.txt").string(); }
  std::string undoName() const { return (userDirectory.path() / "undo").string(); }
  std::string notesPath() const { return (data.path() / "NOTES2.DAT").string(); }

  ScratchDirectory data;
  ScratchDirectory userDirectory;
  PosixHostFiles posix;
};

// The notes records a run read and wrote, by number, in the order of the calls: reads as
// positive numbers, writes as negative ones. Only the calls through the handle of the notes
// file's opening for records.
std::vector<int> notesTransfers(const Findings& findings, const std::string& notesPath) {
  HostFiles::Handle notes = -1;
  std::vector<int> transfers;
  for (const HostCallRecord& call : findings.calls) {
    if (call.call == HostCall::kOpen && call.hostName == notesPath) notes = call.handle;
    if (call.handle != notes || notes < 0) continue;
    const int record = static_cast<int>(call.offset / PafDatabase::kNotesLength) + 1;
    if (call.call == HostCall::kRead && call.length == PafDatabase::kNotesLength) {
      transfers.push_back(record);
    } else if (call.call == HostCall::kWrite) {
      transfers.push_back(-record);
    }
  }
  return transfers;
}

std::string joinLine(int rin, int joined, int record) {
  return "morvanel: RIN " + std::to_string(rin) + ": notes chain joins RIN " +
         std::to_string(joined) + "'s at notes record " + std::to_string(record) + "\n";
}

// ---- Chains that join another -----------------------------------------------------------------

struct JoinCase {
  const char* name;
  std::function<void(PafDatabase&)> build;
  std::string diagnostics;
};

const JoinCase kJoinCases[] = {
    {"no chain shared",
     [](PafDatabase& db) {
       db.addIndividual(1);
       db.addIndividual(2);
       db.setNotes(2, 0, "First" + kNul3 + "stray");
       db.setNotes(3, 0, "Second" + kNul3 + "stray");
     },
     ""},
    {"a chain that joins another in its middle", addChainJoiningAnotherInItsMiddle,
     joinLine(2, 1, 3)},
    {"three individuals with the same notes pointer, one without notes between them",
     [](PafDatabase& db) {
       db.addIndividual(1);
       db.addIndividual(1);
       db.addIndividual(0);
       db.addIndividual(1);
       db.setNotes(2, 0, "Shared" + kNul3 + "stray");
     },
     joinLine(2, 1, 2) + joinLine(4, 1, 2)},
    {"the chain that read the record first, not the first chain met",
     [](PafDatabase& db) {
       db.addIndividual(1);  // records 2, 3
       db.addIndividual(3);  // record 4, then 3: joins RIN 1's
       db.addIndividual(4);  // record 5, then 4 (RIN 2's) and 3 (RIN 1's)
       db.setNotes(2, 2, "one, ");
       db.setNotes(3, 0, "end" + kNul3 + "stray");
       db.setNotes(4, 2, "two, ");
       db.setNotes(5, 3, "three, ");
     },
     joinLine(2, 1, 3) + joinLine(3, 2, 4)},
    {"a join into a broken chain, before the joining chain's own break",
     [](PafDatabase& db) {
       addChainJoiningALoop(db);
       db.addIndividual(0x0100);
     },
     "morvanel: RIN 1: notes chain left as it is: it loops back to notes record 2\n" +
         joinLine(2, 1, 3) +
         "morvanel: RIN 2: notes chain left as it is: it loops back to notes record 3\n"
         "morvanel: RIN 3: notes chain left as it is: notes record 257 lies past the end of "
         "NOTES2.DAT\n"},
    {"a chain that loops within itself and two past the end join nothing",
     [](PafDatabase& db) {
       db.addIndividual(1);
       db.addIndividual(0x0100);
       db.addIndividual(0x0100);
       db.setNotes(2, 1, "loops on itself");
     },
     "morvanel: RIN 1: notes chain left as it is: it loops back to notes record 2\n"
     "morvanel: RIN 2: notes chain left as it is: notes record 257 lies past the end of "
     "NOTES2.DAT\n"
     "morvanel: RIN 3: notes chain left as it is: notes record 257 lies past the end of "
     "NOTES2.DAT\n"},
};

// The same lines from every run, with the broken-notes file or without; the repair's bytes are
// those of a run that names nothing.
TEST(ChainJoins, EachRunNamesThemOnceInRinOrder) {
  for (const JoinCase& c : kJoinCases) {
    PafDatabase database;
    database.setNotes(1, 0, "in no chain");
    c.build(database);
    FindingsRun run;
    for (const Kind kind : kKinds) {
      for (const bool saving : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + nameOf(kind) + (saving ? ", -s" : ""));
        const Findings findings = run.run(database, kind, saving);
        EXPECT_EQ(findings.diagnostics, c.diagnostics);
      }
    }
  }
}

// A walk that a failure cuts off names no join: the cause line names the chain.
TEST(ChainJoins, AChainCutOffByAFailureIsNotNamed) {
  PafDatabase database;
  database.addIndividual(1);  // records 2, 3
  database.addIndividual(3);  // record 4, then 2: joins; its read of record 3 is refused
  database.setNotes(2, 2, "one, ");
  database.setNotes(3, 0, "end" + kNul3 + "stray");
  database.setNotes(4, 1, "two, ");
  FindingsRun run;
  // The reads: individual 2, notes 2 and 3, individual 3, notes 4, 2 and 3.
  const Findings findings = run.run(database, Kind::kRepair, false, [](FaultInjectingFiles& host) {
    host.before(HostCall::kRead, 7,
                [&host] { host.failNext(HostCall::kRead, HostError::kDeviceError); });
  });
  EXPECT_EQ(findings.code, ExitCode::kFatal);
  EXPECT_EQ(findings.diagnostics.find("joins"), std::string::npos) << findings.diagnostics;
  EXPECT_NE(findings.diagnostics.find("reading notes record 3 (RIN 2)"), std::string::npos)
      << findings.diagnostics;
}

// ---- Text that no chain reaches ---------------------------------------------------------------

struct UnreachedCase {
  const char* name;
  std::function<void(PafDatabase&)> build;
  int count;            // the check's count
  std::string section;  // what the broken-notes file ends in
};

std::string repeated(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i)
    result += text;
  return result;
}

std::string section(const std::string& groups) {
  return groups.empty() ? "" : "Text in notes records no chain reaches\n\n" + groups;
}

// Every database: RIN 1's note in record 2, record 1 holding text that is no chain's.
const UnreachedCase kUnreachedCases[] = {
    {"none", [](PafDatabase&) {}, 0, ""},
    {"records of NULs, or with a link but a text of NULs, are left out",
     [](PafDatabase& db) {
       db.setNotes(3, 0, "", '\0');
       db.setNotes(4, 0x1234, "", '\0');
     },
     0, ""},
    {"one alone; a partial last record is left out",
     [](PafDatabase& db) {
       db.setNotes(3, 0, "", '\0');
       db.setNotes(4, 0, "A note PAF deleted.", '\0');
       db.notes() += "a partial record";
     },
     1, section("notes records read: 4\nA note PAF deleted.\n\n")},
    {"linked into a group, in the links' order, the text joined as a chain's",
     [](PafDatabase& db) {
       db.setNotes(3, 3, std::string(253, 'b') + "\r");    // the middle, links to record 4
       db.setNotes(4, 0, "\nend", '\0');                   // the last
       db.setNotes(5, 2, std::string(253, 'a') + "\x01");  // the first, links to record 3
     },
     3,
     section("notes records read: 5, 3, 4\n" + std::string(253, 'a') + "\\x01" +
             std::string(253, 'b') + "\nend\n\n")},
    {"a loop among them from its lowest record, after the groups that start elsewhere",
     [](PafDatabase& db) {
       db.setNotes(3, 3, "loop one, ", '\0');  // 3, 4, then 3 again
       db.setNotes(4, 2, "loop two", '\0');
       db.setNotes(5, 0, "alone", '\0');
     },
     3,
     section("notes records read: 5\nalone\n\n"
             "notes records read: 3, 4\nloop one, " +
             repeated("\\x00", 244) + "loop two\n\n")},
};

// The same section from the check, the repair and the repair keeping an undo file.
TEST(UnreachedText, IsCountedByTheCheckAndSavedInGroupsByEachRun) {
  for (const UnreachedCase& c : kUnreachedCases) {
    PafDatabase database;
    database.setNotes(1, 0, "in no chain, where a link of 0 leads");
    database.addIndividual(1);
    database.setNotes(2, 0, "Kept" + kNul3 + "stray");
    c.build(database);
    FindingsRun run;
    const std::string entries = "Broken notes chains in " + run.notesPath() +
                                "\n\nNo notes chain is broken.\n" + (c.section.empty() ? "" : "\n");
    for (const Kind kind : kKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + nameOf(kind));
      const Findings findings = run.run(database, kind, true);
      EXPECT_EQ(findings.saved, entries + c.section);
      EXPECT_EQ(findings.diagnostics, "");
      if (kind != Kind::kCheck) continue;
      const std::string counted =
          "Notes records no chain reaches, holding text: " + std::to_string(c.count) + ".\r\n";
      EXPECT_EQ(findings.transcript.find(counted) != std::string::npos, c.count > 0)
          << findings.transcript;
      EXPECT_EQ(findings.transcript.find("holding text") != std::string::npos, c.count > 0);
    }
  }
}

// The notes records each run reads and writes, in order (a write as the record's number below
// 0): the repair without the file reads nothing more than the chains; the check reads the
// records no chain read once to count them; with -s FILE each run reads them after its last
// write, then those holding text again for the section.
TEST(UnreachedText, TheRepairReadsThemOnlyWithTheFileAfterItsLastWrite) {
  PafDatabase database;
  database.setNotes(1, 0, "in no chain");
  database.addIndividual(1);
  database.addIndividual(2);
  database.setNotes(2, 0, "One" + kNul3 + "stray");
  database.setNotes(3, 0, "Two" + kNul3 + "stray");
  database.setNotes(4, 0, "deleted", '\0');
  database.setNotes(5, 0, "deleted too", '\0');
  database.setNotes(6, 0, "", '\0');
  const std::vector<int> chains = {2, 3};
  const std::vector<int> repairs = {2, -2, 3, -3};
  const std::vector<int> counted = {4, 5, 6};
  const std::vector<int> saved = {4, 5, 6, 4, 5};
  const auto joined = [](std::vector<int> first, const std::vector<int>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  const struct {
    Kind kind;
    bool saving;
    std::vector<int> transfers;
  } cases[] = {
      {Kind::kRepair, false, repairs},
      {Kind::kRepair, true, joined(repairs, saved)},
      {Kind::kCheck, false, joined(chains, counted)},
      {Kind::kCheck, true, joined(chains, saved)},
      {Kind::kKeepingUndo, false, joined(chains, repairs)},
      {Kind::kKeepingUndo, true, joined(joined(chains, repairs), saved)},
  };
  FindingsRun run;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.kind)) + (c.saving ? ", -s" : ""));
    EXPECT_EQ(notesTransfers(run.run(database, c.kind, c.saving), run.notesPath()), c.transfers);
  }
}

}  // namespace
}  // namespace morvanel::testing
