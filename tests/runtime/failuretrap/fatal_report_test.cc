/*
 * Checks the fatal report letter for letter: where it stands on the screen, which failure and line
 * it names, and its bytes when the output is redirected. Flows run through runFlow with a stop of
 * -1, which no step returns, so the loop is left by the RunEnded that endOf turns into an exit
 * code. The address in a report is the line and the failure number, each as four hexadecimal
 * digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/failuretrap/failure.h"
#include "trap_fixture.h"

namespace morvanel::testing {
namespace {

// The handler of the program runs out for a failure it does not resume: the report names
// "No RESUME" and the handler's line, never the failure that entered it.
TEST_F(TrapTest, HandlerRunningOutReportsNoResumeInLine400Only) {
  int closes = 0;
  trap_.setFileCloser([&] { ++closes; });
  startArmed();
  // The text starts in column 10, hence the nine leading blanks in the expected row, and leaves
  // the cursor on row 5, so the report begins on row 6.
  console_.locate(5, 10);
  console_.printText("abc");

  const ExitCode code = endOf([&] {
    runFlow(174, {{174, []() -> int { raiseFailure(failure::kBadRecordNumber); }}}, -1);
  });

  EXPECT_EQ(code, ExitCode::kFatal);
  ASSERT_EQ(visits_.size(), 1u);
  EXPECT_EQ(visits_[0].number, failure::kBadRecordNumber);
  EXPECT_EQ(visits_[0].line, 174);

  EXPECT_EQ(terminal_.rowTrimmed(5), "         abc");
  EXPECT_EQ(terminal_.rowTrimmed(6),
            "No RESUME in line 400 of module MORVANEL at address 0190:0013");
  EXPECT_EQ(terminal_.rowTrimmed(7), "");
  EXPECT_EQ(terminal_.rowTrimmed(8), "Hit any key to return to system");
  EXPECT_EQ(terminal_.rowTrimmed(9), "");
  EXPECT_EQ(terminal_.cursorRow(), 9);
  EXPECT_EQ(terminal_.cursorColumn(), 1);
  const std::string screen = screenText();
  EXPECT_EQ(screen.find("174"), std::string::npos);
  EXPECT_EQ(screen.find("Bad record number"), std::string::npos);
  EXPECT_EQ(screen.find("003F"), std::string::npos);  // 63 as the address's offset

  EXPECT_EQ(closes, 1);
  EXPECT_EQ(host_.breakRestores, 1);
  EXPECT_EQ(trap_.readFailureNumber(), failure::kNoResume);
}

// With the standard output redirected the report goes into the stream, each line end as
// 13 10, and nobody is asked for a key.
TEST(TrapFatalRedirected, ReportBytesInTheOutputStream) {
  struct Case {
    const char* name;
    bool armed;
    int line;
    std::uint16_t number;
    const char* output;
  };
  const Case cases[] = {
      {"handler runs out", true, 174, failure::kBadRecordNumber,
       "\r\nNo RESUME in line 400 of module MORVANEL at address 0190:0013\r\n"},
      {"no handler", false, 40, failure::kFileNotFound,
       "\r\nFile not found in line 40 of module MORVANEL at address 0028:0035\r\n"},
      {"number without a message", false, 30, 200,
       "\r\nUnprintable error in line 30 of module MORVANEL at address 001E:00C8\r\n"},
      {"255 has no message of its own", false, 210, 255,
       "\r\nUnprintable error in line 210 of module MORVANEL at address 00D2:00FF\r\n"},
      {"internal failure in the banner", true, 0, failure::kStringSpaceCorrupt,
       "\r\nString space corrupt in module MORVANEL at address 0000:0100\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrapRig rig(true, false);
    rig.trap_.startUpChecks();
    if (c.armed) rig.trap_.armTrap(TrapRig::kHandlerLine);
    TrapRig::Steps steps{{c.line, [&c]() -> int { raiseFailure(c.number); }}};

    EXPECT_EQ(endOf([&] { rig.runFlow(c.line, steps, -1); }), ExitCode::kFatal);
    EXPECT_EQ(rig.terminal_.output(), c.output);
    EXPECT_EQ(rig.terminal_.discards(), 0);
    EXPECT_FALSE(rig.terminal_.lateKey.empty());
  }
}

TEST_F(TrapTest, ReportStandsOnTheRowBelowTheCursorWithoutClearingTheScreen) {
  startArmed();
  console_.printLine("first row");
  console_.printText("second row, cursor after this");
  // With step 0 the report names no line; failure 257 (0101) bypasses the armed handler, so
  // takeFailure ends the run.
  trap_.enterStep(0);

  EXPECT_EQ(endOf([&] { trap_.takeFailure(Failure{failure::kOutOfStackSpace}); }),
            ExitCode::kFatal);
  EXPECT_EQ(terminal_.rowTrimmed(1), "first row");
  EXPECT_EQ(terminal_.rowTrimmed(2), "second row, cursor after this");
  EXPECT_EQ(terminal_.rowTrimmed(3), "Out of stack space in module MORVANEL at address 0000:0101");
  EXPECT_EQ(terminal_.rowTrimmed(4), "");
  EXPECT_EQ(terminal_.rowTrimmed(5), "Hit any key to return to system");
}

}  // namespace
}  // namespace morvanel::testing
