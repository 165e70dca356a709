/*
 * Covers when the trap passes a failure to the armed handler and when it ends the run instead.
 * runFlow plays the program: it announces a step, runs it and gives a Failure to takeFailure,
 * whose return value, the handler's line, is the next step. The handler notes number and line in
 * visits_, then either resumes at 70 or runs out. Resuming clears the number, keeps the line and
 * lets the handler take another failure.
 */
#include <gtest/gtest.h>

#include "runtime/failuretrap/failure.h"
#include "trap_fixture.h"

namespace morvanel::testing {
namespace {

// The 0 names no step of the flow, so if this ran, steps.at would throw and stop the flow instead
// of letting it go on.
int neverRuns() {
  ADD_FAILURE() << "a step after the failing one ran";
  return 0;
}

TEST_F(TrapTest, FailureInTheLastOperationOfAStepCountsForThatStep) {
  startArmed();
  runFlow(30,
          {{30, [] { return 40; }},
           {40, []() -> int { raiseFailure(failure::kFileNotFound); }},
           {50, neverRuns}},
          kNotFoundReport);

  ASSERT_EQ(visits_.size(), 1u);
  EXPECT_EQ(visits_[0].number, failure::kFileNotFound);
  EXPECT_EQ(visits_[0].line, 40);
  // After the resume the number is cleared and the line kept.
  EXPECT_EQ(trap_.readFailureNumber(), 0);
  EXPECT_EQ(trap_.readFailureLine(), 40);
}

TEST_F(TrapTest, FailureLineIsZeroUntilTheHandlerIsFirstEntered) {
  startArmed();
  EXPECT_EQ(trap_.readFailureLine(), 0);
  EXPECT_EQ(trap_.readFailureNumber(), 0);
}

TEST_F(TrapTest, TrapStaysArmedForASecondFailureAfterResuming) {
  startArmed();
  // The flow goes 40, 400, 70, 80, 400, 70: the first visit to 70 counts 1 and goes on to 80, the
  // second counts 2 and returns 999, the stop.
  int reportsShown = 0;
  runFlow(40,
          {{40, []() -> int { raiseFailure(failure::kPathNotFound); }},
           {70, [&] { return ++reportsShown == 2 ? 999 : 80; }},
           {80, []() -> int { raiseFailure(failure::kFileNotFound); }}},
          999);

  ASSERT_EQ(visits_.size(), 2u);
  EXPECT_EQ(visits_[0].number, failure::kPathNotFound);
  EXPECT_EQ(visits_[0].line, 40);
  EXPECT_EQ(visits_[1].number, failure::kFileNotFound);
  EXPECT_EQ(visits_[1].line, 80);
  EXPECT_EQ(trap_.readFailureLine(), 80);
}

TEST_F(TrapTest, ResumeWithoutAnActiveHandlerRaisesTwentyIntoTheHandler) {
  startArmed();
  trap_.enterStep(120);
  try {
    trap_.resumeAt(70);
    FAIL() << "resumeAt returned without an active handler";
  } catch (const Failure& failure) {
    // The caught variable has the name of the namespace; before :: the compiler considers only
    // namespaces, types and templates, so the constant is still found.
    EXPECT_EQ(failure.number, failure::kResumeWithoutError);
    // Failure 20 is an ordinary failure: the armed handler takes it like any other.
    EXPECT_EQ(trap_.takeFailure(failure), kHandlerLine);
  }
  EXPECT_EQ(trap_.readFailureNumber(), failure::kResumeWithoutError);
  EXPECT_EQ(trap_.readFailureLine(), 120);
}

TEST_F(TrapTest, ResumeWithoutErrorAndNoHandlerIsReported) {
  trap_.startUpChecks();
  trap_.enterStep(5);
  const ExitCode code = endOf([&] {
    try {
      trap_.resumeAt(70);
    } catch (const Failure& failure) {
      trap_.takeFailure(failure);
    }
  });
  EXPECT_EQ(code, ExitCode::kFatal);
  EXPECT_EQ(terminal_.rowTrimmed(2),
            "RESUME without error in line 5 of module MORVANEL at address 0005:0014");
}

TEST_F(TrapTest, RunOutOfFlowWithoutActiveHandlerIsTheOrderlyEnd) {
  startArmed();
  trap_.enterStep(300);
  // A handler that is armed but idle does not turn this into No RESUME; that takes a failure the
  // handler has accepted and not resumed.
  EXPECT_EQ(endOf([&] { trap_.endOfFlow(); }), ExitCode::kDone);
  EXPECT_EQ(screenText(), std::string(Screen::kRows, '\n'));
  EXPECT_EQ(terminal_.discards(), 0);
}

// Every failure that the handler may not take ends the run through the fatal report, with the
// failure's own number and the step it was raised in.
TEST(TrapFatal, FailuresTheHandlerDoesNotTake) {
  struct Case {
    const char* name;
    bool armed;
    bool inHandler;  // raised while the handler runs (line 400)
    int line;
    std::uint16_t number;
    const char* report;
  };
  const Case cases[] = {
      {"no handler armed yet", false, false, 5, failure::kIllegalFunctionCall,
       "Illegal function call in line 5 of module MORVANEL at address 0005:0005"},
      {"internal failure while armed", true, false, 182, failure::kOutOfStackSpace,
       "Out of stack space in line 182 of module MORVANEL at address 00B6:0101"},
      {"ordinary failure inside the handler", true, true, 400, failure::kOverflow,
       "Overflow in line 400 of module MORVANEL at address 0190:0006"},
      {"in the banner, before any numbered step", false, false, 0, failure::kIllegalFunctionCall,
       "Illegal function call in module MORVANEL at address 0000:0005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrapRig rig;
    rig.trap_.startUpChecks();
    if (c.armed) rig.trap_.armTrap(TrapRig::kHandlerLine);
    if (c.inHandler) {
      rig.trap_.enterStep(174);
      ASSERT_EQ(rig.trap_.takeFailure(Failure{failure::kBadRecordNumber}), TrapRig::kHandlerLine);
    }
    rig.trap_.enterStep(c.line);
    EXPECT_EQ(endOf([&] { rig.trap_.takeFailure(Failure{c.number}); }), ExitCode::kFatal);
    EXPECT_EQ(rig.terminal_.rowTrimmed(2), c.report);
    EXPECT_EQ(rig.terminal_.rowTrimmed(4), "Hit any key to return to system");
    EXPECT_EQ(rig.trap_.readFailureNumber(), c.number);
  }
}

}  // namespace
}  // namespace morvanel::testing
