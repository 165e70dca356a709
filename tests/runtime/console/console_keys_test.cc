/*
 * Checks how the console takes keys, one at a time by polling and as an edited line. A test builds
 * a ConsoleHarness, queues keys in its terminal and then calls the console, in that order, because
 * a line read with an empty queue goes on waiting. Where the wait itself is under test, waitLimit
 * ends it with an InputWaitLimit exception, after which the terminal can still be inspected.
 * Results are read from two sides: the console's print position, and the rows, cursor, beeps and
 * presents that reached the terminal.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_harness.h"

namespace morvanel::testing {
namespace {

// Ten labels of eight columns each fill the 80 columns exactly, so this is compared with the
// untrimmed row.
const std::string kLabelRow =
    "1       2       3       4       5       6       7       8       9       10      ";
const std::string kCtrlC = "\x03";
const std::string kCtrlT = "\x14";
// 42 bytes long, so 38 more fill a row of 80 columns; the wrapping tests below count on that sum.
const std::string kPrompt42 = "Enter the drive and directory of the files";

TEST(ConsolePollKey, GivesTheEmptyStringAtOnceWhenNoKeyWaits) {
  ConsoleHarness h;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(h.console.pollKey(), "");
  EXPECT_EQ(h.terminal.waits(), 0);
}

TEST(ConsolePollKey, GivesKeysInTheOrderTypedAsOneOrTwoBytes) {
  struct KeyCase {
    const char* name;
    std::string key;
  };
  const KeyCase cases[] = {
      {"a letter", "r"},
      {"Enter", "\r"},
      {"Esc", "\x1b"},
      {"Ctrl-C", kCtrlC},
      {"a code page byte", "\x82"},
      {"F1", extendedKeyString(keycode::kF1)},
      {"F12", extendedKeyString(keycode::kF12)},
      {"Up", extendedKeyString(keycode::kUp)},
      {"Del", extendedKeyString(keycode::kDelete)},
      {"Alt-Q", extendedKeyString(keycode::kAltQ)},
      {"Shift-Tab", extendedKeyString(keycode::kShiftTab)},
  };
  ConsoleHarness h;
  // The whole queue is filled before the first poll, so a key that was split, merged or reordered
  // would upset the cases after it as well.
  for (const auto& c : cases)
    h.terminal.typeKeys({c.key});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.console.pollKey(), c.key);
  }
  EXPECT_EQ(h.console.pollKey(), "");
}

TEST(ConsolePollKey, DropsCtrlBreakAsIfNeverPressed) {
  ConsoleHarness h;
  h.terminal.typeKeys({kCtrlBreakKey, "x", kCtrlBreakKey});
  EXPECT_EQ(h.console.pollKey(), "x");
  EXPECT_EQ(h.console.pollKey(), "");
}

struct ReadResult {
  std::string text;
  int beeps;
};

ReadResult readLineAfter(ConsoleHarness& h, const std::vector<std::string>& typed) {
  typeAll(h.terminal, typed);
  std::string text = h.console.readLine("? ");
  return {text, h.terminal.beeps()};
}

TEST(ConsoleReadLine, ReturnsTheTextExactlyAsEdited) {
  struct LineCase {
    const char* name;
    std::vector<std::string> keys;
    std::string text;
    int beeps = 0;
  };
  // Refused keys beep once each and add nothing: Up and byte 7 make 2. F1 and Ctrl-J are dropped
  // in silence. Of 256 typed bytes the first 255 stay and the last costs one beep.
  const LineCase cases[] = {
      {"Enter at once", keys({kEnter}), ""},
      {"commas and quotation marks", keys({"a, \"b\"  ,", kEnter}), "a, \"b\"  ,"},
      {"an edit", keys({"PAF", kHomeKey, kInsKey, "C:\\", kEndKey, "\\DATA", kEnter}),
       "C:\\PAF\\DATA"},
      {"refused keys beep", keys({"a", kUpKey, "\x07", "b", kEnter}), "ab", 2},
      {"ignored keys do not", keys({"a", kF1Key, "\n", "b", kEnter}), "ab", 0},
      {"the 256th byte", keys({std::string(256, 'x'), kEnter}), std::string(255, 'x'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleHarness h;
    const ReadResult result = readLineAfter(h, c.keys);
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.beeps, c.beeps);
  }
}

TEST(ConsoleReadLine, TypedTextFollowsThePromptAndWraps) {
  ConsoleHarness h;
  h.console.clearScreen();
  // 42 + 38 = 80 columns fill row 1, so "b" opens row 2 and the line end after Enter leads to row
  // 3.
  typeAll(h.terminal, keys({std::string(38, 'a'), "b", kEnter}));
  EXPECT_EQ(h.console.readLine(kPrompt42), std::string(38, 'a') + "b");
  EXPECT_EQ(h.terminal.rowTrimmed(1), kPrompt42 + std::string(38, 'a'));
  EXPECT_EQ(h.terminal.rowTrimmed(2), "b");
  EXPECT_EQ(h.console.row(), 3);
  EXPECT_EQ(h.console.column(), 1);
}

TEST(ConsoleReadLine, ATextEndingInColumn80LeavesNoEmptyRow) {
  ConsoleHarness h;
  h.console.clearScreen();
  // Here the text stops at column 80 and the position waits past it; Enter's line end makes the
  // move to row 2, without a second one to row 3.
  typeAll(h.terminal, keys({std::string(38, 'a'), kEnter}));
  h.console.readLine(kPrompt42);
  EXPECT_EQ(h.console.row(), 2);
  EXPECT_EQ(h.console.column(), 1);
}

TEST(ConsoleReadLine, EnterPutsThePrintPositionAtTheEditCursorFirst) {
  ConsoleHarness h;
  // 90 bytes cover row 1 and ten columns of row 2. Home takes the cursor back to row 1, so the
  // line end lands at the start of the ten b's, which stay on the screen.
  typeAll(h.terminal, keys({std::string(70, 'a'), std::string(20, 'b'), kHomeKey, kEnter}));
  h.console.readLine("");
  EXPECT_EQ(h.console.row(), 2);  // the line end from row 1, where the cursor stood
  EXPECT_EQ(h.console.column(), 1);
  EXPECT_EQ(h.terminal.rowTrimmed(2), std::string(10, 'b'));
}

TEST(ConsoleReadLine, EditsRedrawTheTextAndBlankWhatItNoLongerCovers) {
  ConsoleHarness h;
  h.console.printText("xxxxxxxxxxxxxxxxxxxx");
  h.console.locate(1, 1);
  // Prompt and text first cover columns 1 to 8 of the 20 x's. Two deletions shorten the text to
  // columns 3 to 6, so columns 7 and 8 must be blanked, while the 12 x's from column 9 are left
  // alone.
  typeAll(h.terminal, keys({"abcdef", kHomeKey, kDelKey, kDelKey, kEnter}));
  EXPECT_EQ(h.console.readLine("> "), "cdef");
  EXPECT_EQ(h.terminal.rowTrimmed(1), "> cdef  xxxxxxxxxxxx");
}

TEST(ConsoleReadLine, ShowsTheCursorAtTheEditCursorOnlyWhileWaiting) {
  ConsoleHarness h;
  h.terminal.waitLimit = 1;
  typeAll(h.terminal, keys({"abc", kLeftKey}));
  EXPECT_THROW(h.console.readLine("> "), FakeTerminal::InputWaitLimit);
  EXPECT_GE(h.terminal.presents(), 1);  // the frame is brought up before the wait
  EXPECT_TRUE(h.terminal.cursorVisible());
  EXPECT_EQ(h.terminal.cursorRow(), 1);
  EXPECT_EQ(h.terminal.cursorColumn(), 5);  // on the "c"

  ConsoleHarness done;
  typeAll(done.terminal, keys({"abc", kEnter}));
  done.console.readLine("> ");
  EXPECT_FALSE(done.terminal.cursorVisible());
  EXPECT_FALSE(done.console.cursorVisible());
}

TEST(ConsoleReadLine, WaitsWithoutSpinningBetweenPolls) {
  ConsoleHarness h;
  typeAll(h.terminal, keys({"ab"}));
  h.terminal.waitLimit = 3;
  EXPECT_THROW(h.console.readLine("> "), FakeTerminal::InputWaitLimit);
  EXPECT_EQ(h.terminal.waits(), 3);
  EXPECT_EQ(h.terminal.presents(), 1);  // nothing changed between the waits
}

TEST(ConsoleReadLine, ALongTextScrollsTheWindowAndNotTheBottomRow) {
  ConsoleHarness h;
  h.console.locate(25, 1);
  h.console.printText("bottom");
  h.console.locate(24, 1);
  // Row 24 has room for 78 z's after the prompt, and the other 22 wrap. Row 25 lies outside the
  // scrolled window, so "bottom" stays.
  typeAll(h.terminal, keys({std::string(100, 'z'), kEnter}));
  h.console.readLine("> ");
  // Once while typing, once more for the line end after Enter.
  EXPECT_EQ(h.terminal.rowTrimmed(22), "> " + std::string(78, 'z'));
  EXPECT_EQ(h.terminal.rowTrimmed(23), std::string(22, 'z'));
  EXPECT_EQ(h.terminal.rowTrimmed(24), "");
  EXPECT_EQ(h.terminal.rowTrimmed(25), "bottom");
  EXPECT_EQ(h.console.row(), 24);
  EXPECT_EQ(h.console.column(), 1);
}

TEST(ConsoleReadLine, CtrlTShowsAndHidesTheFunctionKeyLabelRow) {
  ConsoleHarness h;
  typeAll(h.terminal, keys({"a", kCtrlT, "b", kEnter}));
  EXPECT_EQ(h.console.readLine("> "), "ab");
  EXPECT_TRUE(h.console.functionKeyRowShown());
  EXPECT_EQ(h.terminal.row(25), kLabelRow);

  // While the labels are shown, row 25 is theirs: locate refuses it though it is on the screen,
  // and clearScreen leaves it alone. Row 24 stays open up to column 80.
  EXPECT_THROW(h.console.locate(25, 1), Failure);
  h.console.locate(24, 80);
  h.console.clearScreen();
  EXPECT_EQ(h.terminal.row(25), kLabelRow);
  EXPECT_EQ(h.terminal.rowTrimmed(1), "");

  typeAll(h.terminal, keys({kCtrlT, kEnter}));
  h.console.readLine("");
  EXPECT_FALSE(h.console.functionKeyRowShown());
  EXPECT_EQ(h.terminal.rowTrimmed(25), "");
  h.console.locate(25, 1);
  EXPECT_EQ(h.console.row(), 25);
}

TEST(ConsoleReadLine, BreakMovesToTheEndOfTheTextDiscardsTypeAheadAndEnds) {
  for (const std::string& breakKey : {kCtrlC, kCtrlBreakKey}) {
    SCOPED_TRACE(breakKey.size());
    ConsoleHarness h;
    // Home moves the cursor off the end, so column 49 (42 + 6 + 1) shows that the break moved it
    // back there. "more" is the type-ahead that has to be gone afterwards.
    typeAll(h.terminal, keys({"C:\\PAF", kHomeKey, breakKey, "more"}));
    try {
      h.console.readLine(kPrompt42);
      ADD_FAILURE() << "no end";
    } catch (const ConsoleEnd& end) {
      EXPECT_EQ(end.kind, ConsoleEnd::Kind::kBreak);
    }
    EXPECT_EQ(h.console.row(), 1);
    EXPECT_EQ(h.console.column(), 49);  // right after the typed text
    EXPECT_FALSE(h.console.cursorVisible());
    EXPECT_EQ(h.terminal.discards(), 1);
    EXPECT_EQ(h.terminal.keysLeft(), 0u);
    EXPECT_EQ(h.terminal.rowTrimmed(1), kPrompt42 + "C:\\PAF");
  }
}

TEST(ConsoleReadLine, ThePromptIsWrittenWithoutTheLineFitRule) {
  ConsoleHarness h;
  h.console.locate(1, 75);
  // Columns 75 to 80 hold six of the prompt's 11 bytes. Under the line-fit rule the whole prompt
  // would have moved to row 2.
  typeAll(h.terminal, keys({"x", kEnter}));
  h.console.readLine("Directory: ");
  EXPECT_EQ(h.terminal.row(1).substr(74), "Direct");
  EXPECT_EQ(h.terminal.rowTrimmed(2), "ory: x");
}

TEST(ConsoleWaits, WaitAnyKeyTakesOneKeyAndPresentsBeforeItWaits) {
  ConsoleHarness h;
  h.terminal.typeText("old");
  // "k" arrives only after the discard, so it is not thrown away with "old"; waitAnyKey finds it
  // there and needs no wait.
  h.terminal.keysAfterDiscard = {"k"};
  h.console.discardTypeAhead();
  h.console.waitAnyKey();
  EXPECT_EQ(h.terminal.keysLeft(), 0u);
  EXPECT_EQ(h.terminal.waits(), 0);

  h.console.printText("Hit any key");
  h.terminal.waitLimit = 2;
  EXPECT_THROW(h.console.waitAnyKey(), FakeTerminal::InputWaitLimit);
  EXPECT_EQ(h.terminal.presents(), 1);
  EXPECT_EQ(h.terminal.rowTrimmed(1), "Hit any key");
}

}  // namespace
}  // namespace morvanel::testing
