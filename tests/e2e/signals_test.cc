// Signals from outside: a stop gives the terminal back, a change of the window draws the screen
// again.
#include <gtest/gtest.h>

#include <csignal>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {
namespace {

// A stop arrives while half-typed text stands at the prompt, so what the last screen keeps can be
// checked as well as how the run ended.
TEST(SignalsTest, AStopSignalGivesTheTerminalBackAndEndsByThatSignal) {
  for (const int stop : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(stop);
    ScratchDirectory scratch;
    MorvanelSession session(scratch.path());
    ASSERT_TRUE(session.reachPrompt()) << session.screen().dump();
    ASSERT_TRUE(session.typeAtPrompt("ab", "ab"));
    session.signal(stop);
    // The pair is exit code and signal: the code is -1 when a signal ended the program, so a
    // program that caught the stop and then exited normally fails here.
    EXPECT_EQ(session.waitForExit(), (ExitStatus{-1, stop}));
    EXPECT_EQ(session.settingsChange(), "");
    EXPECT_TRUE(session.screen().cursorVisible());
    EXPECT_EQ(session.screen().trimmedRow(1), promptRow("ab"));
  }
}

TEST(SignalsTest, AWindowChangeDrawsTheScreenAgain) {
  ScratchDirectory scratch;
  MorvanelSession session(scratch.path());
  ASSERT_TRUE(session.waitForBanner()) << session.screen().dump();
  // Without the wipe, the banner already on the screen would satisfy the next wait even if the
  // signal drew nothing.
  session.wipeTerminal();
  session.signal(SIGWINCH);
  ASSERT_TRUE(session.waitForBanner()) << session.screen().dump();
  EXPECT_EQ(session.screen().trimmedRow(5), at(30, "MORVANEL.EXE"));

  session.send("k");
  ASSERT_TRUE(session.waitForEmptyPrompt()) << session.screen().dump();
  ASSERT_TRUE(session.typeAtPrompt("abc", "abc"));
  session.wipeTerminal();
  session.signal(SIGWINCH);
  EXPECT_TRUE(session.waitUntil([](const VtermScreen& s) {
    // Typed text starts at column 43, so three characters leave the cursor at column 46.
    return s.trimmedRow(1) == promptRow("abc") && s.cursor() == CursorPosition{1, 46} &&
           s.cursorVisible();
  })) << session.screen().dump();
}

}  // namespace
}  // namespace morvanel::e2e
