/*
 * Drives a FailureTrap through its ways of ending a run and checks what is left behind: the exit
 * code, the text on the screen or in the output stream, the key wait, the closed files and the
 * host's break checking. An end arrives as a RunEnded exception, which endOf catches and turns
 * into the exit code. startUpChecks comes first in these tests, since it suspends the break
 * checking that the end later restores. The key wait discards the type-ahead and takes lateKey, so
 * an empty lateKey means that the prompt was answered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime/failuretrap/failure.h"
#include "trap_fixture.h"

namespace morvanel::testing {
namespace {

constexpr const char* kPrompt = "Enter Drive:\\path of your PAF Data Files: ";
constexpr const char* kHitAnyKey = "Hit any key to return to system";

TEST(TrapClosingKeyWait, OnlyWhenBothStreamsAreTheConsole) {
  struct Case {
    bool inputIsConsole;
    bool outputIsConsole;
    bool keyWait;
  };
  const Case cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input console " << c.inputIsConsole << ", output console "
                                      << c.outputIsConsole);
    TrapRig rig(c.inputIsConsole, c.outputIsConsole);
    rig.trap_.startUpChecks();
    rig.trap_.enterStep(40);

    EXPECT_EQ(endOf([&] { rig.trap_.takeFailure(Failure{failure::kFileNotFound}); }),
              ExitCode::kFatal);
    // The report goes to the screen or to the output stream depending on the second flag, so both
    // are joined and the search works for all four rows.
    const std::string shown = rig.screenText() + rig.terminal_.output();
    EXPECT_EQ(shown.find(kHitAnyKey) != std::string::npos, c.keyWait);
    EXPECT_EQ(rig.terminal_.discards(), c.keyWait ? 1 : 0);
    EXPECT_EQ(rig.terminal_.lateKey.empty(), c.keyWait);
  }
}

// No handler is armed, so takeFailure does not return here: it reports the failure and throws
// RunEnded.
void fatalEnd(TrapRig& rig) {
  rig.trap_.startUpChecks();
  rig.trap_.takeFailure(Failure{failure::kDiskFull});
}

// The closing key wait pauses after its prompt and only then discards the type-ahead, so that a
// key still being pressed as the run ends does not answer it; ends without a key wait do not
// pause.
TEST(TrapClosingKeyWait, PausesBeforeItDiscardsTheTypeAhead) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    bool outputIsConsole;
    void (*end)(TrapRig&);
    milliseconds paused;
    // Clock readings, not pause lengths: {0, 200} means one discard before any pause and a second
    // one after 200 ms had passed.
    std::vector<milliseconds> discardTimes;
  };
  const Case cases[] = {
      {"fatal report", true, fatalEnd, milliseconds(200), {milliseconds(200)}},
      // readLine discards the type-ahead itself when it breaks off, then the key wait again.
      {"break",
       true,
       [](TrapRig& rig) {
         rig.trap_.startUpChecks();
         rig.terminal_.typeText("C:\x03");
         rig.inStep([&] { rig.console_.readLine(kPrompt); });
       },
       milliseconds(200),
       {milliseconds(0), milliseconds(200)}},
      {"start-up failure, output redirected",
       false,
       [](TrapRig& rig) {
         rig.host_.version = {2, 0};
         rig.trap_.startUpChecks();
       },
       milliseconds(200),
       {milliseconds(200)}},
      {"orderly end",
       true,
       [](TrapRig& rig) {
         rig.trap_.startUpChecks();
         rig.trap_.endProgram();
       },
       milliseconds(0),
       {}},
      {"fatal report, output redirected", false, fatalEnd, milliseconds(0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrapRig rig(true, c.outputIsConsole);

    endOf([&] { c.end(rig); });
    EXPECT_EQ(rig.terminal_.now(), c.paused);
    EXPECT_EQ(rig.terminal_.discardTimes, c.discardTimes);
  }
}

TEST_F(TrapTest, KeysTypedBeforeThePromptAreDiscarded) {
  trap_.startUpChecks();
  terminal_.typeText("ab");
  terminal_.lateKey.clear();
  terminal_.keysAfterDiscard = {"z"};
  trap_.enterStep(300);

  EXPECT_EQ(endOf([&] { trap_.takeFailure(Failure{failure::kDiskFull}); }), ExitCode::kFatal);
  // "a" answering the prompt would leave "b" behind; "z", typed after the discard, answers it.
  EXPECT_EQ(terminal_.keysLeft(), 0u);
  EXPECT_TRUE(terminal_.keysAfterDiscard.empty());
  // The rows count from an empty screen with the cursor on row 1: the report on row 2, a blank row
  // 3, the prompt on row 4, whose line end puts the cursor at row 5, column 1.
  EXPECT_EQ(terminal_.rowTrimmed(4), kHitAnyKey);
  EXPECT_EQ(terminal_.cursorRow(), 5);
  EXPECT_EQ(terminal_.cursorColumn(), 1);
}

TEST(TrapBreakEnd, BreakStandsRightAfterTheTypedText) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* row1;
  };
  // The break mark goes after the last typed character and not at the edit cursor: with the cursor
  // moved back over C:\P, writing at it would cover the typed text.
  const Case cases[] = {
      {"typed text", {"C", ":", "\\", "P", "A", "F", "\x03"}, "C:\\PAF*Break*"},
      {"edit cursor moved back to the start",
       {"C", ":", "\\", "P", extendedKey(71), "\x03"},
       "C:\\P*Break*"},
      {"nothing typed", {"\x03"}, "*Break*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrapRig rig;
    rig.trap_.startUpChecks();
    rig.trap_.armTrap(TrapRig::kHandlerLine);
    for (const std::string& key : c.keys)
      rig.terminal_.typeKeys({key});
    rig.trap_.enterStep(10);

    EXPECT_EQ(endOf([&] { rig.inStep([&] { rig.console_.readLine(kPrompt); }); }),
              ExitCode::kBreak);
    EXPECT_EQ(rig.terminal_.rowTrimmed(1), std::string(kPrompt) + c.row1);
    EXPECT_EQ(rig.terminal_.rowTrimmed(2), kHitAnyKey);
    EXPECT_EQ(rig.terminal_.rowTrimmed(3), "");
    EXPECT_TRUE(rig.terminal_.lateKey.empty());
    EXPECT_EQ(rig.host_.breakRestores, 1);
  }
}

TEST(TrapBreakEnd, RedirectedOutputGetsTheBreakWithoutAKeyWait) {
  TrapRig rig(true, false);
  rig.trap_.startUpChecks();
  rig.console_.printText("C:\\PAF");

  EXPECT_EQ(endOf([&] { rig.trap_.breakEnd(); }), ExitCode::kBreak);
  // No line end is written before or after the break mark, so the stream ends with the mark
  // itself.
  EXPECT_EQ(rig.terminal_.output(), "C:\\PAF*Break*");
  EXPECT_EQ(rig.terminal_.discards(), 0);
}

TEST_F(TrapTest, OrderlyEndWritesNothingAndAwaitsNoKey) {
  startArmed();
  // A failure taken and resumed earlier leaves nothing pending.
  runFlow(40, {{40, []() -> int { raiseFailure(failure::kFileNotFound); }}}, kNotFoundReport);
  const std::string before = screenText();

  EXPECT_EQ(endOf([&] { trap_.endProgram(); }), ExitCode::kDone);
  EXPECT_EQ(screenText(), before);
  EXPECT_EQ(terminal_.discards(), 0);
  EXPECT_EQ(trap_.readFailureNumber(), 0);
}

TEST(TrapOrderlyEnd, UsedUpRedirectedInputEndsInOrderWithCodeOne) {
  TrapRig rig(false, true);
  rig.trap_.startUpChecks();
  rig.trap_.armTrap(TrapRig::kHandlerLine);

  // pollKey finds the redirected input used up, and the run ends with the code of a fatal end but
  // without a report: the screen stays blank, which is kRows empty lines in screenText.
  EXPECT_EQ(endOf([&] { rig.inStep([&] { rig.console_.pollKey(); }); }), ExitCode::kFatal);
  EXPECT_EQ(rig.screenText(), std::string(Screen::kRows, '\n'));
  EXPECT_EQ(rig.terminal_.discards(), 0);
}

// Every end closes the open files, puts the break checking back and brings the terminal up to
// date, whatever way the run ends.
TEST(TrapEnds, EveryEndClosesFilesAndRestoresTheHost) {
  struct Case {
    const char* name;
    void (*end)(FailureTrap&);
    ExitCode code;
  };
  const Case cases[] = {
      {"orderly", [](FailureTrap& trap) { trap.endProgram(); }, ExitCode::kDone},
      {"fatal", [](FailureTrap& trap) { trap.takeFailure(Failure{failure::kDiskFull}); },
       ExitCode::kFatal},
      {"break", [](FailureTrap& trap) { trap.breakEnd(); }, ExitCode::kBreak},
      {"handler runs out",
       [](FailureTrap& trap) {
         // An armed trap returns the handler's line instead of ending the run; the end comes from
         // endOfFlow, called while that handler is still active.
         trap.armTrap(TrapRig::kHandlerLine);
         trap.takeFailure(Failure{failure::kDiskFull});
         trap.enterStep(TrapRig::kHandlerLine);
         trap.endOfFlow();
       },
       ExitCode::kFatal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrapRig rig;
    int closes = 0;
    rig.trap_.setFileCloser([&] { ++closes; });
    rig.trap_.startUpChecks();
    const int presentsBefore = rig.terminal_.presents();

    EXPECT_EQ(endOf([&] { c.end(rig.trap_); }), c.code);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(rig.host_.breakSuspends, 1);
    EXPECT_EQ(rig.host_.breakRestores, 1);
    EXPECT_GT(rig.terminal_.presents(), presentsBefore);
  }
}

// The closer is called again after it raises a failure: calls 1 and 2 fail and are reported, call
// 3 returns and closing is done. The armed handler is not entered, and the orderly end turns into
// kFatal. An address is the line and the failure number in hexadecimal: 300 is 012C, 75 is 004B
// and 57 is 0039.
TEST_F(TrapTest, FailingClosesAreReportedAndTheRestStillClosed) {
  int closes = 0;
  trap_.setFileCloser([&] {
    ++closes;
    if (closes == 1) raiseFailure(failure::kPathFileAccessError);
    if (closes == 2) raiseFailure(failure::kDeviceIoError);
  });
  startArmed();
  trap_.enterStep(300);

  EXPECT_EQ(endOf([&] { trap_.endProgram(); }), ExitCode::kFatal);
  EXPECT_EQ(closes, 3);
  EXPECT_EQ(terminal_.rowTrimmed(2),
            "Path/File access error in line 300 of module MORVANEL at address 012C:004B");
  EXPECT_EQ(terminal_.rowTrimmed(4),
            "Device I/O error in line 300 of module MORVANEL at address 012C:0039");
  EXPECT_EQ(terminal_.rowTrimmed(6), kHitAnyKey);
  EXPECT_TRUE(terminal_.lateKey.empty());
  EXPECT_EQ(host_.breakRestores, 1);
}

TEST(TrapClosingFiles, ACloserThatNeverSucceedsStillLetsTheRunEnd) {
  TrapRig rig(false, false);
  int closes = 0;
  rig.trap_.setFileCloser([&] {
    ++closes;
    raiseFailure(failure::kDeviceIoError);
  });
  rig.trap_.startUpChecks();

  EXPECT_EQ(endOf([&] { rig.trap_.endProgram(); }), ExitCode::kFatal);
  EXPECT_GT(closes, 1);
  // Retrying has to stop at some count, or the run would never end with such a closer; the test
  // accepts 2 to 256 calls and not a fixed number.
  EXPECT_LE(closes, 256);
  EXPECT_EQ(rig.host_.breakRestores, 1);
}

}  // namespace
}  // namespace morvanel::testing
