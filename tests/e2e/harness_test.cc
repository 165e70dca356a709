// The harness itself, on small stand-in programs, so that a failing test of the program points
// at the program and not at the pseudo-terminal or the emulator.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "e2e/cp437.h"
#include "e2e/pty_session.h"
#include "support/temp_dir.h"

namespace morvanel::e2e {
namespace {

// Replaces whatever arguments the options held with the script, and keeps the rest, such as the
// working directory and the keys typed ahead.
PtySession shell(const std::string& script, PtySession::Options options = {}) {
  options.arguments = {"-c", script};
  return PtySession("/bin/sh", options);
}

TEST(PtySessionTest, ShowsRowsAndCursorAsTheTerminalDrawsThem) {
  // The sequences clear the screen, place the cursor (row first, then column) and finally hide it.
  // Text from column 30 has 29 blanks before it, and `ab` from column 79 fills the last two cells
  // of the last row.
  PtySession session = shell(R"(printf '\033[2J\033[5;30HMORVANEL\033[25;79Hab\033[?25l')");
  ASSERT_EQ(session.waitForExit(), ExitStatus::exited(0));
  const VtermScreen& screen = session.screen();
  EXPECT_EQ(screen.trimmedRow(5), std::string(29, ' ') + "MORVANEL");
  EXPECT_EQ(screen.cells(5, 30, 8), "MORVANEL");
  EXPECT_EQ(screen.row(25), std::string(78, ' ') + "ab");
  EXPECT_TRUE(screen.rowIsBlank(1));
  // Writing the last column leaves the cursor there, the wrap pending.
  EXPECT_EQ(screen.cursor(), (CursorPosition{25, 80}));
  EXPECT_FALSE(screen.cursorVisible());
}

TEST(PtySessionTest, RunsOnAnEightyByTwentyFiveUtf8TerminalInTheGivenDirectory) {
  PtySession::Options options;
  options.workingDirectory = "/usr";
  // The raw string needs its own delimiter because the script contains `)"`, which would end a
  // plain one. `stty size` prints rows before columns, hence 25 80.
  PtySession session =
      shell(R"sh(printf '%s|%s|%s|%s' "$(stty size)" "$TERM" "$LANG" "$PWD")sh", options);
  ASSERT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_EQ(session.screen().trimmedRow(1), "25 80|xterm-256color|C.UTF-8|/usr");
}

TEST(PtySessionTest, ReportsTheExitCodeOrTheSignal) {
  EXPECT_EQ(shell("exit 130").waitForExit(), ExitStatus::exited(130));
  // `$$` is the shell itself, so it ends by signal 2 and has no exit code, which the -1 stands
  // for.
  EXPECT_EQ(shell("kill -INT $$").waitForExit(), (ExitStatus{-1, 2}));
}

TEST(PtySessionTest, WaitsForTextAndSendsKeys) {
  // Raw mode is set before `ready` is printed, so keys sent after that text are neither echoed nor
  // held back until Enter. `head` stops after three bytes, the length of ESC O P, which `od`
  // prints as 27 79 80.
  PtySession session = shell("stty raw -echo; printf 'ready'; head -c 3 | od -An -tu1");
  ASSERT_TRUE(session.waitForRow(1, "ready"));
  session.send("\033OP");
  EXPECT_TRUE(session.waitUntil([](const VtermScreen& s) {
    return s.trimmedRow(1).find("27  79  80") != std::string::npos;
  })) << session.screen().dump();
}

// The shell sets the terminal raw only once the key typed ahead has passed through the line
// discipline in its first settings (its echo is on the screen): the test lets it go on then,
// through a FIFO.
TEST(PtySessionTest, KeysTypedAheadWaitUntilTheProgramReads) {
  const morvanel::testing::TempDir scratch;
  scratch.makeFifo("go");
  const std::string go = scratch.hostName("go");
  PtySession::Options options;
  options.typeAhead = "x";
  // The shell blocks on opening the FIFO until the test opens it for writing, so `stty` cannot run
  // before the echo has been seen.
  PtySession session =
      shell("read go < '" + go + "'; stty raw -echo; head -c 1 | od -An -c", options);
  ASSERT_TRUE(session.waitForRow(1, "x")) << session.screen().dump();
  std::ofstream(go) << "go\n";  // opened once the shell reads the FIFO
  ASSERT_EQ(session.waitForExit(), ExitStatus::exited(0));
  // The blanks are part of the check: `od` pads the character it read, while the terminal's echo
  // is a bare x.
  EXPECT_NE(session.transcript().find("   x"), std::string::npos) << session.transcript();
}

TEST(PtySessionTest, AWaitGivesUpWhenTheProgramEndsWithoutTheCondition) {
  PtySession session = shell("printf 'other'");
  // The text printed differs from the text awaited, so only the program's end or a timeout can
  // finish this wait.
  EXPECT_FALSE(session.waitForRow(1, "never"));
  EXPECT_FALSE(session.running());
}

TEST(PtySessionTest, AnswersTheTerminalsStatusQueries) {
  // The script moves the cursor to row 3, column 7 and asks where it is. The answer, ESC [ 3 ; 7
  // R, is six bytes, just what `head` takes; `od` shows ESC as 033 and `tr` closes the gaps.
  PtySession session =
      shell(R"(stty raw -echo; printf '\033[3;7H\033[6n'; head -c 6 | od -An -c | tr -d ' ')");
  ASSERT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_NE(session.transcript().find("033[3;7R"), std::string::npos) << session.transcript();
}

TEST(PtySessionTest, SeesTerminalSettingsThatAreNotGivenBack) {
  PtySession restoring = shell("saved=$(stty -g); stty raw -echo; stty \"$saved\"");
  ASSERT_EQ(restoring.waitForExit(), ExitStatus::exited(0));
  EXPECT_EQ(settingsDifference(restoring.initialSettings(), restoring.currentSettings()), "");

  // The counterpart to the case above: a comparison that found no difference between any settings
  // would pass there and fail here.
  PtySession leaving = shell("stty raw -echo");
  ASSERT_EQ(leaving.waitForExit(), ExitStatus::exited(0));
  EXPECT_NE(settingsDifference(leaving.initialSettings(), leaving.currentSettings()), "");
}

TEST(PtySessionTest, CountsBellsAndCursorShapeChanges) {
  // Two bells, then the sequence that selects a steady underline cursor.
  PtySession session = shell(R"(printf '\a\a\033[4 q')");
  ASSERT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_EQ(session.screen().bells(), 2);
  EXPECT_TRUE(session.screen().cursorShapeChanged());
}

TEST(PtySessionTest, SignalsTheProgramAndWipesTheTerminal) {
  // The trap is set before `first` is printed, so a signal sent after that text finds the handler
  // in place. The sleeps are short because the shell runs a trap only once its foreground command
  // has ended.
  PtySession session =
      shell(R"(trap 'printf again; exit 3' HUP; printf first; while :; do sleep 0.01; done)");
  ASSERT_TRUE(session.waitForRow(1, "first"));
  session.wipeTerminal();
  EXPECT_TRUE(session.screen().rowIsBlank(1));
  session.signal(SIGHUP);
  EXPECT_EQ(session.waitForExit(), ExitStatus::exited(3));
  // The script prints without placing the cursor, so `again` at the start of row 1 also shows that
  // the wipe took the cursor back there.
  EXPECT_EQ(session.screen().trimmedRow(1), "again");
}

TEST(Cp437Test, MapsEveryByteToItsGlyph) {
  EXPECT_EQ(cp437ToUtf8("A\x01\x0f\x1b\x7f"), "A☺☼←⌂");
  EXPECT_EQ(cp437ToUtf8("\x80\x89\xb0\xc9\xe1\xfe"), "Çë░╔ß■");
  // The length is given because the literal starts with a null byte, at which a plain C string
  // would end.
  EXPECT_EQ(cp437ToUtf8(std::string("\0\xff", 2)), " \u00A0");
}

TEST(Cp437Test, TheTerminalShowsTheGlyphsAsSent) {
  PtySession session = shell("printf '%s' '" + cp437ToUtf8("\x01\xc9\xcd\xbb") + "'");
  ASSERT_EQ(session.waitForExit(), ExitStatus::exited(0));
  EXPECT_EQ(session.screen().trimmedRow(1), "☺╔═╗");
  // Four glyphs of three bytes each take one cell apiece, so the cursor stands in column 5;
  // counting bytes would put it in column 13.
  EXPECT_EQ(session.screen().cursor(), (CursorPosition{1, 5}));
}

}  // namespace
}  // namespace morvanel::e2e
