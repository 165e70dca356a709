/*
 * Exercises startUpChecks against a fake host whose version and memory are set beforehand. A major
 * version below 2 ends the run without a word, a version below 2.10 or too little memory ends it
 * with a message and a key wait, and otherwise break checking is suspended and the call returns. A
 * refused start ends before the suspension, so there is nothing to restore.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/failuretrap/failure.h"
#include "trap_fixture.h"

namespace morvanel::testing {
namespace {

// A start-up failure is reported without a location and always asks for a key, even with the
// standard streams redirected; the host's break checking was never touched.
TEST(TrapStartUp, FailuresReportTheMessageAndAlwaysWaitForAKey) {
  struct Case {
    const char* name;
    HostSystem::Version version;
    bool memory;
    const char* message;
  };
  // 2.09 lies just below the limit, with 9 and 10 compared as whole numbers; the third row fails
  // both checks and shows which one is reported.
  const Case cases[] = {
      {"version 2.00", {2, 0}, true, "Requires DOS 2.10 or later"},
      {"version 2.09", {2, 9}, true, "Requires DOS 2.10 or later"},
      {"version checked before memory", {2, 0}, false, "Requires DOS 2.10 or later"},
      {"too little memory", {3, 30}, false, "Out of memory"},
  };
  for (const Case& c : cases) {
    for (bool consoleStreams : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << c.name << (consoleStreams ? ", on the console" : ", redirected"));
      TrapRig rig(consoleStreams, consoleStreams);
      rig.host_.version = c.version;
      rig.host_.memory = c.memory;
      // The redirected run is answered by this "k"; on the console the answer is lateKey, as its
      // being empty shows.
      rig.terminal_.feedInput("k");

      EXPECT_EQ(endOf([&] { rig.trap_.startUpChecks(); }), ExitCode::kFatal);
      if (consoleStreams) {
        EXPECT_EQ(rig.terminal_.rowTrimmed(2), c.message);
        EXPECT_EQ(rig.terminal_.rowTrimmed(3), "");
        EXPECT_EQ(rig.terminal_.rowTrimmed(4), "Hit any key to return to system");
        EXPECT_TRUE(rig.terminal_.lateKey.empty());
      } else {
        EXPECT_EQ(rig.terminal_.output(),
                  std::string("\r\n") + c.message + "\r\n\r\nHit any key to return to system\r\n");
        EXPECT_EQ(rig.terminal_.readInputByte(), std::nullopt);  // "k" answered the wait
      }
      EXPECT_EQ(rig.host_.breakSuspends, 0);
      EXPECT_EQ(rig.host_.breakRestores, 0);
    }
  }
}

TEST(TrapStartUp, SystemOlderThanVersionTwoEndsSilently) {
  // Minor 99 is above 10, yet 1.99 is refused: the major version decides first.
  for (int minor : {0, 10, 99}) {
    SCOPED_TRACE(minor);
    TrapRig rig;
    rig.host_.version = {1, minor};

    EXPECT_EQ(endOf([&] { rig.trap_.startUpChecks(); }), ExitCode::kFatal);
    EXPECT_EQ(rig.screenText(), std::string(Screen::kRows, '\n'));
    EXPECT_EQ(rig.terminal_.output(), "");
    EXPECT_FALSE(rig.terminal_.lateKey.empty());
    EXPECT_EQ(rig.host_.breakSuspends, 0);
  }
}

TEST(TrapStartUp, AcceptedSystemsSuspendBreakCheckingAndWriteNothing) {
  // 2.10 is the limit itself, and 3.0 passes although its minor 0 is below 10.
  const HostSystem::Version accepted[] = {{2, 10}, {2, 11}, {3, 0}, {6, 22}};
  for (const HostSystem::Version& version : accepted) {
    SCOPED_TRACE(::testing::Message() << version.major << "." << version.minor);
    TrapRig rig;
    rig.host_.version = version;

    EXPECT_NO_THROW(rig.trap_.startUpChecks());
    EXPECT_EQ(rig.host_.breakSuspends, 1);
    EXPECT_EQ(rig.host_.breakRestores, 0);
    EXPECT_EQ(rig.screenText(), std::string(Screen::kRows, '\n'));
  }
}

}  // namespace
}  // namespace morvanel::testing
