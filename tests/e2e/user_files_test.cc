// The built program with the files its pass writes for the user, the broken-notes file of
// -s FILE and the list file of -l FILE alike: the file created never over another, before the
// terminal is touched, the files made before it removed again when it is refused; removed after
// an end before the pass, kept after a fatal end in it; the system's own refusals of its writes
// and its flush told as its own, in place of the completion message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "e2e/pass_file_kind.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;
using morvanel::testing::withALastChainLinkingTo;

class PassFileTest : public ScratchRuns, public ::testing::WithParamInterface<PassFileKind> {
 protected:
  const PassFileKind& kind = GetParam();
  fs::path file() const { return work.path() / kind.fileName; }
};

TEST_P(PassFileTest, AFileThatExistsOrCannotBeCreatedIsRefusedBeforeTheTerminalIsTouched) {
  std::vector<std::string> afterTheOthers = kind.madeBefore;
  afterTheOthers.insert(afterTheOthers.end(), {kind.option, "paf/NOTES2.DAT"});
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string file;
    std::function<void(const fs::path&)> prepare;
    int errorNumber;
  } cases[] = {
      {"a file",
       {kind.option, kind.fileName},
       kind.fileName,
       [this](const fs::path& w) { writeFile(w / kind.fileName, "earlier"); },
       EEXIST},
      {"a dangling link",
       {"-n", kind.option, kind.fileName},
       kind.fileName,
       [this](const fs::path& w) { fs::create_symlink(w / "nowhere", w / kind.fileName); },
       EEXIST},
      {"a missing directory",
       {kind.longOption + "=gone/" + kind.fileName},
       "gone/" + kind.fileName,
       [](const fs::path&) {},
       ENOENT},
      // The files made first are removed again.
      {"after the files made before it", afterTheOthers, "paf/NOTES2.DAT", [](const fs::path&) {},
       EEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeDatabase(kind.database());
    c.prepare(work.path());
    const TreeSnapshot before(work.path());
    const RedirectedOutcome outcome = run(c.arguments, repairAnswers());
    EXPECT_EQ(outcome.status, ExitStatus::exited(2));
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "morvanel: cannot create the " + kind.words + " '" + c.file +
                                  "': " + std::strerror(c.errorNumber) + "\n");
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
    EXPECT_FALSE(exists(work.path() / "nowhere"));
    fs::remove(file());
  }
}

TEST_P(PassFileTest, IsRemovedAfterAnEndBeforeThePassAndKeptAfterAFatalEndInIt) {
  const std::string quit = "x" + (work.path() / "nowhere").string() + "\rq";
  std::vector<std::string> withTheOthers = kind.madeBefore;
  withTheOthers.insert(withTheOthers.end(), {kind.option, kind.fileName});
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string answers;
    int exitCode;
  } removed[] = {
      {"Q at the retry prompt", {kind.option, kind.fileName}, quit, 0},
      {"Q in the check", {"-n", kind.option, kind.fileName}, quit, 0},
      {"Q with the files made before it", withTheOthers, quit, 0},
      {"the input used up at the banner", {kind.option, kind.fileName}, "", 1},
      {"the input used up at the prompt", {kind.option, kind.fileName}, "x" + data().string(), 1},
  };
  for (const auto& c : removed) {
    SCOPED_TRACE(c.name);
    writeDatabase(kind.database());
    const TreeSnapshot before(work.path());
    const RedirectedOutcome outcome = run(c.arguments, c.answers);
    EXPECT_EQ(outcome.status, ExitStatus::exited(c.exitCode));
    EXPECT_EQ(TreeSnapshot(work.path()).differencesFrom(before), std::vector<std::string>{});
  }

  // The last individual's chain links to notes record -4: the run ends there, after every
  // other chain, and the file holds what the pass wrote in it, nothing that only a good end adds
  // (the broken-notes file's section of the text no chain reaches).
  writeDatabase(withALastChainLinkingTo(kind.database(), 0xFFFB, "no end here"));
  const RedirectedOutcome outcome = run({kind.option, kind.fileName}, repairAnswers() + "x");
  EXPECT_EQ(outcome.status, ExitStatus::exited(1));
  EXPECT_NE(outcome.errors.find("links to notes record -4, which cannot exist"), std::string::npos)
      << outcome.errors;
  EXPECT_EQ(readFile(file()), kind.held(notesPath()));
}

// The last line of what the program wrote.
std::string lastLine(const std::string& output) {
  std::istringstream lines(output);
  std::string last;
  for (std::string line; std::getline(lines, line);)
    last = line;
  return last;
}

// The system refuses the file's writes, then its flush, for real: in the check, which writes
// nothing else, the run ends with the failure report in place of CHECK DONE, and nothing
// follows the report.
TEST_P(PassFileTest, ARefusedWriteOrFlushEndsTheRunInPlaceOfItsCompletion) {
  const struct {
    const char* systemCall;
    int errorNumber;
    std::string doing;
  } cases[] = {
      {"pwrite64", ENOSPC, "writing the " + kind.words},
      {"fdatasync", EIO, "flushing the " + kind.words + " to the disk"},
  };
  const PafDatabase database = kind.database();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.systemCall);
    writeDatabase(database);
    const RefusedSystemCall refused(c.systemCall, c.errorNumber);
    const RedirectedOutcome outcome =
        run({"-n", kind.option, kind.fileName}, repairAnswers() + "x", &refused);
    EXPECT_EQ(outcome.status, ExitStatus::exited(1));
    EXPECT_EQ(outcome.output.find("CHECK DONE"), std::string::npos) << outcome.output;
    EXPECT_EQ(lastLine(outcome.output),
              "No RESUME in line 400 of module MORVANEL at address 0190:0013\r")
        << outcome.output;
    EXPECT_EQ(outcome.errors, kind.named + "morvanel: " + kind.fileName + ": " + c.doing + ": " +
                                  std::strerror(c.errorNumber) +
                                  "; the check was done, and nothing was written\n");
    EXPECT_EQ(readFile(data() / "NOTES2.DAT"), database.notes());
    fs::remove(file());
  }
}

INSTANTIATE_TEST_SUITE_P(UserFiles, PassFileTest,
                         ::testing::Values(brokenNotesFileKind(), listFileKind()),
                         [](const ::testing::TestParamInfo<PassFileKind>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace morvanel::e2e
