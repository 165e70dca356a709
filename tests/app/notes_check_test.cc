/*
 * Runs the whole program on scripted keys and checks what lies between the typed directory and the
 * repair: how the path is completed, when the files count as not found, and how the retry prompt
 * takes its answer. Each input string is the run in order: one key for the opening pause, the
 * directory ended by a carriage return, then any keys for the retry prompt. Results are read from
 * screen rows, or from the output text when output is redirected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/repair_run.h"

namespace morvanel::testing {
namespace {

using namespace std::string_literals;

class NotesCheck : public RepairRun {
 protected:
  const std::string dir = directory.path().string();
  const std::string prompt = "Enter Drive:\\path of your PAF Data Files: ";
};

// Only a trailing backslash counts as already complete: a path ending in a forward slash still
// gets one added, and spaces typed around a path stay part of it.
TEST_F(NotesCheck, TypedDirectoryIsCompletedWithABackslash) {
  struct Case {
    std::string typed, completed;
  };
  const Case cases[] = {
      {"", "\\"},
      {"C:", "C:\\"},
      {"/no/such/dir\\", "/no/such/dir\\"},
      {"/no/such/dir/", "/no/such/dir/\\"},
      {"  spaced out  ", "  spaced out  \\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeTerminal terminal{false, true};
    terminal.feedInput("k" + c.typed + "\rq");
    ASSERT_EQ(runProgram(terminal, system, files), ExitCode::kDone);
    EXPECT_EQ(terminal.rowTrimmed(3), "NOTES2.DAT not found in " + c.completed);
  }
}

TEST_F(NotesCheck, EveryFailureOfTheOpeningLeadsToTheReport) {
  // The `s` on the last element makes all four std::string, as the braced list needs a single
  // element type.
  for (const std::string& typed : {dir + "/missing", dir + "/a*b", dir + "/a.b.c", "Q:"s}) {
    SCOPED_TRACE(typed);
    FakeTerminal terminal{false, true};
    terminal.feedInput("k" + typed + "\rq");
    ASSERT_EQ(runProgram(terminal, system, files), ExitCode::kDone);
    EXPECT_EQ(terminal.rowTrimmed(3), "NOTES2.DAT not found in " + typed + "\\");
  }
}

TEST_F(NotesCheck, ReportAndRetryPromptStandBelowThePrompt) {
  ASSERT_EQ(run("k" + dir + "\rq"), ExitCode::kDone);
  EXPECT_EQ(row(1), prompt + dir);
  EXPECT_EQ(row(2), "");
  EXPECT_EQ(row(3), "NOTES2.DAT not found in " + dir + "\\");
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), "Press <R>enter or <Q>uit");
  EXPECT_EQ(terminal.cursorRow(), 6);
  EXPECT_FALSE(terminal.cursorVisible());
}

TEST_F(NotesCheck, NotesFileOfOneByteIsNotFoundOneOfTwoIsAccepted) {
  // Without an individuals file the run gives this same report, so an empty one is written to
  // leave the size of the notes file as the only cause.
  writeFile(directory.path() / "INDIV2.DAT", "");
  writeFile(directory.path() / "NOTES2.DAT", "\x1a");
  ASSERT_EQ(run("k" + dir + "\rq"), ExitCode::kDone);
  EXPECT_EQ(row(3), "NOTES2.DAT not found in " + dir + "\\");

  writeFile(directory.path() / "NOTES2.DAT", "ab");
  FakeTerminal second{false, true};
  second.feedInput("k" + dir + "\r");
  ASSERT_EQ(runProgram(second, system, files), ExitCode::kDone);
  // 31 spaces centre the 18 characters of the message on an 80-column row: 31 + 18 + 31.
  EXPECT_EQ(second.rowTrimmed(8), std::string(31, ' ') + "**** ALL DONE ****");
  EXPECT_EQ(readFile(directory.path() / "NOTES2.DAT"), "ab");
}

TEST_F(NotesCheck, OtherKeysArePassedOverAndRAsksAgain) {
  ScratchDirectory good;
  PafDatabase data;
  data.setNotes(1, 0, "x");
  data.writeTo(good.path());
  // The second path is typed in upper case, so reaching the end also shows that the directory is
  // found whatever the case of its name.
  std::string upper = good.path().string();
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);

  ASSERT_EQ(run("k" + dir + "\rzr" + upper + "\r"), ExitCode::kDone);
  EXPECT_EQ(row(8), std::string(31, ' ') + "**** ALL DONE ****");
}

// The input runs out where a key is awaited: the run ends there, as a failure but without a
// report, the retry prompt the last thing shown or written.
TEST_F(NotesCheck, UsedUpInputAtTheRetryPromptEndsAsAFailure) {
  EXPECT_EQ(run("k" + dir + "\r"), ExitCode::kFatal);
  EXPECT_EQ(row(3), "NOTES2.DAT not found in " + dir + "\\");
  EXPECT_EQ(row(5), "Press <R>enter or <Q>uit");
  for (int r = 6; r <= 25; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(row(r), "");
  }

  FakeTerminal redirected{false, false};
  redirected.feedInput("k" + dir + "\r");
  EXPECT_EQ(runProgram(redirected, system, files), ExitCode::kFatal);
  const std::string ending = dir + "\\\r\n\r\nPress <R>enter or <Q>uit \r\n";
  const std::string& out = redirected.output();
  // With a shorter output the unsigned subtraction below would wrap round and substr would throw,
  // so the length is settled first.
  ASSERT_GE(out.size(), ending.size());
  EXPECT_EQ(out.substr(out.size() - ending.size()), ending) << out;
}

TEST_F(NotesCheck, RedirectedOutputIsATranscript) {
  FakeTerminal terminal{false, false};
  terminal.feedInput("k" + dir + "\rq");
  ASSERT_EQ(runProgram(terminal, system, files), ExitCode::kDone);
  const std::string& out = terminal.output();
  EXPECT_NE(out.find("          Press any key to continue.....\r\n"), std::string::npos);
  EXPECT_NE(out.find(prompt), std::string::npos);
  EXPECT_NE(
      out.find("\r\nNOTES2.DAT not found in " + dir + "\\\r\n\r\nPress <R>enter or <Q>uit \r\n"),
      std::string::npos)
      << out;
}

}  // namespace
}  // namespace morvanel::testing
