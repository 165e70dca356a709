// The dry run on the built program: `morvanel -n < answers > report.txt` leaves every file as it
// was, writes a report a script can read and ends with 4 while notes would change; after the
// repair it finds nothing. A report that could not be written turns 0 and 4 into 1.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/morvanel_run.h"
#include "support/tree_snapshot.h"

namespace morvanel::e2e {
namespace {

using morvanel::testing::TreeSnapshot;

struct Outcome {
  std::optional<ExitStatus> status;
  std::string report;
  std::string errors;
};

class DryRunEnd : public ::testing::Test {
 protected:
  DryRunEnd() {
    fs::create_directories(data());
    files_.setNotes(1, 0, "in no chain");
    files_.addIndividual(1);
    files_.addIndividual(2);
    files_.addIndividual(0x0100);  // past the end of the notes
    files_.setNotes(2, 0, "Born in Leeds.\0\0\0stray"s);
    files_.setNotes(3, 0, "Clean.\0\0\0"s, '\0');
    files_.writeTo(data());
  }
  fs::path data() const { return scratch_.path() / "paf"; }

  // The program with its answers redirected in and its output to `output` (a plain file when
  // none is given).
  Outcome run(const std::vector<std::string>& arguments, const char* output = nullptr) {
    const fs::path in = scratch_.path() / "answers";
    const fs::path report = scratch_.path() / "report.txt";
    const fs::path err = scratch_.path() / "errors";
    writeFile(in, "x" + data().string() + "\r");
    const int input = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = output != nullptr
                        ? ::open(output, O_WRONLY | O_CLOEXEC)
                        : ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errors = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Outcome outcome{runDetached(scratch_.path(), arguments, {input, out, errors}), "", ""};
    ::close(input);
    ::close(out);
    ::close(errors);
    if (output == nullptr) outcome.report = readFile(report);
    outcome.errors = readFile(err);
    return outcome;
  }

  ScratchDirectory scratch_;
  PafDatabase files_;
};

std::string reportEnding(const std::string& rins, int notesToRepair) {
  return "**** STANDBY ****\r\nChecking Notes for RIN#  \r\n" + rins +
         "**** CHECK DONE ****\r\nNotes to repair: " + std::to_string(notesToRepair) +
         ". Nothing was written.\r\nBroken note chains, left as they are: 1.\r\n";
}

// The line the standard error gets for RIN 3, whose chain starts past the end of the notes.
constexpr char kBrokenChainLine[] =
    "morvanel: RIN 3: notes chain left as it is: notes record 257 lies past the end of "
    "NOTES2.DAT\n";

bool endsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

TEST_F(DryRunEnd, ReportsWithoutWritingThenFindsNothingAfterTheRepair) {
  for (const char* option : {"-n", "--dry-run"}) {
    SCOPED_TRACE(option);
    files_.writeTo(data());
    const TreeSnapshot before(data());
    const Outcome check = run({option});
    EXPECT_EQ(check.status, ExitStatus::exited(4));
    EXPECT_TRUE(endsWith(check.report, reportEnding(" 1 \r\n", 1))) << check.report;
    EXPECT_EQ(check.errors, kBrokenChainLine);
    EXPECT_EQ(TreeSnapshot(data()).differencesFrom(before), std::vector<std::string>{});

    const Outcome repair = run({});
    EXPECT_EQ(repair.status, ExitStatus::exited(0));
    EXPECT_EQ(repair.errors, kBrokenChainLine);
    EXPECT_NE(repair.report.find(" 1 \r\n 2 \r\n**** ALL DONE ****"), std::string::npos);
    const TreeSnapshot repaired(data());
    const Outcome again = run({option});
    EXPECT_EQ(again.status, ExitStatus::exited(0));
    EXPECT_TRUE(endsWith(again.report, reportEnding("", 0))) << again.report;
    EXPECT_EQ(TreeSnapshot(data()).differencesFrom(repaired), std::vector<std::string>{});
  }
}

TEST_F(DryRunEnd, AReportThatCouldNotBeWrittenEndsInFailure) {
  for (bool pending : {true, false}) {
    SCOPED_TRACE(pending ? "notes to repair" : "nothing to repair");
    if (!pending) {
      ASSERT_EQ(run({}).status, ExitStatus::exited(0));
    }
    const Outcome check = run({"-n"}, "/dev/full");
    EXPECT_EQ(check.status, ExitStatus::exited(1));
    EXPECT_EQ(check.errors, kBrokenChainLine + "morvanel: write error: No space left on device\n"s);
  }
}

}  // namespace
}  // namespace morvanel::e2e
