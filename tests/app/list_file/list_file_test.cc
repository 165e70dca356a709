// The list file through a whole run in-process, as main runs it: each write of the pass that
// changes a record listed in the order of the writes, with the bytes after its note's end, by
// the repair, the repair keeping an undo file and the check alike, with the broken-notes file or
// without; after a stop in the pass, each write listed made and each made listed. What it
// shares with the broken-notes file (its removal, its flush, the refusals of its host) is
// tested for both in app/user_files/pass_files_test.cc.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/list_file/listed_scenario.h"
#include "app/user_files/shown_bytes.h"
#include "platform/codepage437.h"
#include "support/paf_database.h"
#include "support/random_database.h"
#include "support/repair_model.h"
#include "support/undo_scenario.h"
#include "support/user_files_run.h"

namespace morvanel::testing {
namespace {

using Outcome = UserFilesOutcome;
using Asked = UserFilesAsked;

// The runs of these tests, made for the list file.
class ListedRun : public UserFilesRun {
 public:
  ListedRun() : UserFilesRun(PassFile::kList) {}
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

// A stop at every point of the run: each write the file lists is made, and each made is listed.
TEST(ListFileRun, AStopInThePassLeavesListedTheWritesMadeBeforeIt) {
  UndoScenario scenario;
  ListedRun run;
  // The repair's writes, as the undo file of a run keeping one holds them.
  run.run(scenario.database(), {RunMode::kRepair, /*undo=*/true});
  scenario.takeUndoFile(readFile(run.undoName()));
  ASSERT_EQ(scenario.entries().size(), kScenarioWrites.size());
  int leftListed = 0;
  const std::vector<UserFilesRun::Stopped> stops = run.stoppedAtEveryCheck(scenario.database());
  for (std::size_t checks = 0; checks < stops.size(); ++checks) {
    SCOPED_TRACE("stopped at check " + std::to_string(checks));
    const Outcome& outcome = stops[checks].outcome;
    if (!outcome.listed) continue;
    ++leftListed;
    const std::size_t lines = linesOf(*outcome.listed).size();
    ASSERT_GE(lines, 2u);
    ASSERT_LE(lines - 2, scenario.entries().size());
    EXPECT_EQ(outcome.notes, scenario.notesAfter(lines - 2));
  }
  EXPECT_GE(leftListed, 4);
}

}  // namespace
}  // namespace morvanel::testing
