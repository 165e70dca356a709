// The built program with an undo file, a broken-notes file or a list file named where a missing
// data file is looked for: the file it creates for the user is never taken for the data file,
// whatever the letter case, and the run ends as it ends without that file, the not-found
// report, the retry prompt and all; the file is removed again, the pass never having begun.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;

class UserFileAsData : public ::testing::Test {
 protected:
  fs::path data() const { return work.path() / "paf"; }

  // The database with one note to repair, less the data file named.
  void writeDatabaseWithout(const char* missing) {
    PafDatabase database;
    database.addIndividual(1);
    database.setNotes(2, 0, "Kept.\0\0\0stray"s);
    fs::create_directories(data());
    database.writeTo(data());
    fs::remove(data() / missing);
  }
  // With no answers at all, as with `</dev/null`.
  RedirectedOutcome run(const std::vector<std::string>& arguments) {
    return runRedirected(work.path(), arguments, "", streams.path());
  }

  ScratchDirectory work;
  ScratchDirectory streams;
};

TEST_F(UserFileAsData, IsNotTheMissingDataFileAndTheRunEndsAsWithoutIt) {
  const struct {
    const char* missing;
    std::vector<std::string> arguments;
    std::vector<std::string> withoutTheFile;
  } cases[] = {
      {"INDIV2.DAT", {"-n", "-s", "paf/indiv2.dat", "paf"}, {"-n", "paf"}},
      {"INDIV2.DAT", {"-s", "paf/INDIV2.DAT", "paf"}, {"paf"}},
      {"INDIV2.DAT", {"-z", "paf/INDIV2.DAT", "paf"}, {"paf"}},
      {"NOTES2.DAT", {"-n", "-s", "paf/notes2.dat", "paf"}, {"-n", "paf"}},
      {"INDIV2.DAT", {"-l", "paf/Indiv2.Dat", "paf"}, {"paf"}},
      {"NOTES2.DAT", {"-n", "-l", "paf/NOTES2.DAT", "paf"}, {"-n", "paf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[c.arguments.size() - 2]);
    writeDatabaseWithout(c.missing);
    const TreeSnapshot before(work.path());
    const RedirectedOutcome missing = run(c.withoutTheFile);
    ASSERT_EQ(missing.status, ExitStatus::exited(1)) << missing.errors;
    ASSERT_NE(missing.output.find(std::string(kNotFound) + "paf\\"), std::string::npos)
        << missing.output;
    ASSERT_NE(missing.errors.find("morvanel: the input ran out at the retry prompt; nothing was"),
              std::string::npos)
        << missing.errors;

    const RedirectedOutcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, missing.status);
    EXPECT_EQ(outcome.output, missing.output);
    EXPECT_EQ(outcome.errors, missing.errors);
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
    fs::remove_all(data());
  }
}

}  // namespace
}  // namespace morvanel::e2e
