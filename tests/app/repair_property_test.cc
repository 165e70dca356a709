#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/repair_run.h"
#include "paf/record_layouts.h"
#include "support/random_database.h"

namespace morvanel::testing {
namespace {

int signed16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset + 1]) << 8 |
                                 static_cast<unsigned char>(bytes[offset])));
}

// What a run of the program showed and did, with its redirected transcript.
struct RunResult {
  ExitCode outcome;
  std::string transcript;
  std::string notes;
  std::vector<int> rins;  // in the order shown
};

std::vector<int> rinsIn(const std::string& transcript) {
  std::vector<int> rins;
  const std::string label = "Checking Notes for RIN#  \r\n";
  std::size_t at = transcript.find(label);
  if (at == std::string::npos) return rins;
  at += label.size();
  for (std::size_t end; (end = transcript.find(" \r\n", at)) != std::string::npos; at = end + 3) {
    const std::string line = transcript.substr(at, end - at);
    if (line.size() < 2 || line[0] != ' ' || line.find_first_not_of("0123456789", 1) != line.npos) {
      break;
    }
    rins.push_back(std::stoi(line.substr(1)));
  }
  return rins;
}

// What the repair may make of one notes record: the text from its terminator on, or all of it
// (the end of a terminator split from the record before), becomes NUL; nothing else changes.
void expectRecordUnchangedOrRepaired(const std::string& before, const std::string& after) {
  if (after == before) return;
  ASSERT_EQ(after.substr(0, 2), before.substr(0, 2)) << "a link byte changed";
  const std::string text = before.substr(2);
  const int terminator = terminatorPosition(text);
  std::string fromTerminator = before;
  if (terminator > 0)
    std::fill(fromTerminator.begin() + 1 + terminator, fromTerminator.end(), '\0');
  const std::string allNul = before.substr(0, 2) + std::string(254, '\0');
  EXPECT_TRUE(after == fromTerminator || (text[0] == '\0' && after == allNul));
}

// The notes pointers of a database's individuals, by RIN (RIN 0 stands for record 1).
std::vector<int> pointersOf(const std::string& individuals) {
  std::vector<int> pointers{0};
  const std::size_t length = PafDatabase::kIndividualLength;
  for (std::size_t offset = length; offset + length <= individuals.size(); offset += length) {
    pointers.push_back(signed16At(individuals, offset + 90));
  }
  return pointers;
}

bool anyNegativeLink(const std::string& notes) {
  for (std::size_t offset = 0; offset + 256 <= notes.size(); offset += 256) {
    if (signed16At(notes, offset) < 0) return true;
  }
  return false;
}

// A negative pointer ends the run through the fatal report, at that individual or before;
// without a negative pointer or link anywhere the run completes.
void expectOutcome(const RunResult& run, const std::vector<int>& pointers,
                   const std::string& before) {
  const bool negativePointer =
      std::any_of(pointers.begin(), pointers.end(), [](int pointer) { return pointer < 0; });
  if (negativePointer) {
    EXPECT_EQ(run.outcome, ExitCode::kFatal);
  } else if (!anyNegativeLink(before)) {
    EXPECT_EQ(run.outcome, ExitCode::kDone);
  }
  if (run.outcome == ExitCode::kDone) {
    EXPECT_TRUE(run.transcript.ends_with("**** ALL DONE ****\r\n")) << run.transcript;
    return;
  }
  EXPECT_EQ(run.outcome, ExitCode::kFatal);
  EXPECT_NE(run.transcript.find("No RESUME in line 400 of module MORVANEL"), std::string::npos);
  EXPECT_EQ(run.transcript.find("ALL DONE"), std::string::npos);
}

// Record 1 is in no chain; every other record is as it was or repaired.
void expectOnlyRepairs(const std::string& before, const std::string& after) {
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 256), before.substr(0, 256));
  for (std::size_t offset = 0; offset < before.size(); offset += 256) {
    SCOPED_TRACE("record " + std::to_string(offset / 256 + 1));
    expectRecordUnchangedOrRepaired(before.substr(offset, 256), after.substr(offset, 256));
  }
}

// The RINs shown grow, each one an individual with notes. Every individual the run has gone
// past whose first notes record is whole and holds a terminator is shown, with that record
// repaired.
void expectRinsShown(const RunResult& run, const std::vector<int>& pointers,
                     const std::string& before) {
  EXPECT_TRUE(std::is_sorted(run.rins.begin(), run.rins.end()) &&
              std::adjacent_find(run.rins.begin(), run.rins.end()) == run.rins.end());
  for (int rin : run.rins) {
    ASSERT_LT(static_cast<std::size_t>(rin), pointers.size());
    EXPECT_GT(pointers[rin], 0) << "RIN " << rin;
  }
  const int passed = run.outcome == ExitCode::kDone ? static_cast<int>(pointers.size())
                     : run.rins.empty()             ? 0
                                                    : run.rins.back();
  for (int rin = 1; rin < passed; ++rin) {
    const std::size_t offset = static_cast<std::size_t>(pointers[rin]) * 256;
    if (pointers[rin] <= 0 || offset + 256 > before.size()) continue;
    const int terminator = terminatorPosition(before.substr(offset + 2, 254));
    if (terminator == 0) continue;
    SCOPED_TRACE("RIN " + std::to_string(rin));
    EXPECT_TRUE(std::binary_search(run.rins.begin(), run.rins.end(), rin));
    const std::size_t cleared = offset + 1 + static_cast<std::size_t>(terminator);
    EXPECT_EQ(run.notes.substr(cleared, offset + 256 - cleared),
              std::string(offset + 256 - cleared, '\0'));
  }
}

class RepairProperty : public RepairRun {
 protected:
  RunResult runOn(const ScratchDirectory& scratch) {
    FakeTerminal terminal{false, false};
    terminal.feedInput("k" + scratch.path().string() + "\rq");
    const ExitCode outcome = runProgram(terminal, system, files);
    return {outcome, terminal.output(), readFile(scratch.path() / "NOTES2.DAT"),
            rinsIn(terminal.output())};
  }
};

TEST_F(RepairProperty, RandomDatabasesAreRepairedSafelyAndOnce) {
  int done = 0, fatal = 0, shown = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    ScratchDirectory scratch;
    const PafDatabase database = RandomDatabase(seed).make();
    database.writeTo(scratch.path());
    const RunResult first = runOn(scratch);
    EXPECT_EQ(readFile(scratch.path() / "INDIV2.DAT"), database.individuals());
    if (database.notes().size() <= 1) {  // not found, then Q
      EXPECT_EQ(first.outcome, ExitCode::kDone);
      EXPECT_EQ(first.notes, database.notes());
      continue;
    }
    const std::vector<int> pointers = pointersOf(database.individuals());
    expectOutcome(first, pointers, database.notes());
    expectOnlyRepairs(database.notes(), first.notes);
    expectRinsShown(first, pointers, database.notes());
    (first.outcome == ExitCode::kDone ? done : fatal)++;
    shown += static_cast<int>(first.rins.size());

    const RunResult second = runOn(scratch);
    EXPECT_EQ(second.outcome, first.outcome);
    EXPECT_EQ(second.notes, first.notes) << "a second run changed bytes";
  }
  // The databases reach both ends and many repairs.
  EXPECT_GT(done, 200);
  EXPECT_GT(fatal, 25);
  EXPECT_GT(shown, 1500);
}

}  // namespace
}  // namespace morvanel::testing
