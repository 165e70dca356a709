/*
 * Prints to a console whose output is the screen, then compares its print position and the
 * terminal's rows with what 25 rows of 80 columns should show. Rows 1 to 24 form a window that
 * scrolls, while row 25 stands still. After a full row the position waits in column 81, and the
 * move to the next row is left to the next byte. The print methods first start a new row when
 * their item doesn't fit; writeRaw does not. The tests share these rules, so a change to wrapping
 * or fitting will show in several of them.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_harness.h"

namespace morvanel::testing {
namespace {

// Rows 1 to 24 hold "row 1" to "row 24" and row 25 "bottom"; the print position is then moved.
void fillScreen(Console& console) {
  // locate places each text, so no line end scrolls the rows while they are filled.
  for (int row = 1; row <= 24; ++row) {
    console.locate(row, 1);
    console.printText("row " + std::to_string(row));
  }
  console.locate(25, 1);
  console.printText("bottom");
}

struct Where {
  int row;
  int column;
};

void expectPosition(const Console& console, Where where) {
  EXPECT_EQ(console.row(), where.row);
  EXPECT_EQ(console.column(), where.column);
}

TEST(ConsoleScreen, ClearScreenBlanksEveryRowAndHomesThePosition) {
  ConsoleHarness h;
  fillScreen(h.console);
  h.console.clearScreen();
  EXPECT_EQ(h.console.screen(), Screen());
  EXPECT_EQ(h.terminal.shown(), Screen());
  expectPosition(h.console, {1, 1});
}

TEST(ConsoleScreen, AFullRowWaitsInColumn81ForTheNextByte) {
  ConsoleHarness h;
  h.console.printText(std::string(80, 'a'));
  expectPosition(h.console, {1, 81});
  h.console.printLine("");  // the line end after a full row leaves no empty row
  expectPosition(h.console, {2, 1});

  h.console.printText(std::string(80, 'b'));
  h.console.writeRaw("c");  // the next byte makes the move itself
  EXPECT_EQ(h.terminal.rowTrimmed(2), std::string(80, 'b'));
  EXPECT_EQ(h.terminal.rowTrimmed(3), "c");
  expectPosition(h.console, {3, 2});
}

TEST(ConsoleScreen, LineFitRuleMovesAnItemThatDoesNotFit) {
  struct FitCase {
    const char* name;
    int before;  // bytes already on row 1
    std::size_t item;
    Where after;  // print position after printText of the item
  };
  // 255 bytes from column 1 are three rows and 15, which ends at row 4, column 16. 256 bytes skip
  // to row 2 first, then take three rows and 16, ending at row 5, column 17. 57 bytes after 24
  // would need 81 columns, so they begin on row 2.
  const FitCase cases[] = {
      {"56 after 24 fills the row", 24, 56, {1, 81}},
      {"57 after 24 starts on the next row", 24, 57, {2, 58}},
      {"one byte in column 81 starts on the next row", 80, 1, {2, 2}},
      {"a long item from column 1 wraps in place", 0, 100, {2, 21}},
      {"255 bytes from column 1 stay", 0, 255, {4, 16}},
      {"256 bytes always start on a new row", 0, 256, {5, 17}},
      {"an empty item is never moved", 80, 0, {1, 81}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleHarness h;
    h.console.printText(std::string(c.before, '-'));
    h.console.printText(std::string(c.item, 'x'));
    expectPosition(h.console, c.after);
  }
}

TEST(ConsoleScreen, PrintLineAfterPrintTextOnTheSameRow) {
  ConsoleHarness h;
  h.console.printText(std::string(24, 'a'));
  // The text alone counts for the fit, not its line end: 24 + 56 = 80 stays on row 1, and the end
  // leads to row 2 without an empty row. Further down, 57 bytes go to row 3 and leave row 2 with
  // its 24 c's.
  h.console.printLine(std::string(56, 'b'));
  EXPECT_EQ(h.terminal.rowTrimmed(1), std::string(24, 'a') + std::string(56, 'b'));
  EXPECT_EQ(h.terminal.rowTrimmed(2), "");
  expectPosition(h.console, {2, 1});

  h.console.printText(std::string(24, 'c'));
  h.console.printLine(std::string(57, 'd'));
  EXPECT_EQ(h.terminal.rowTrimmed(2), std::string(24, 'c'));
  EXPECT_EQ(h.terminal.rowTrimmed(3), std::string(57, 'd'));
  expectPosition(h.console, {4, 1});
}

TEST(ConsoleScreen, LineEndOnRow24Or25ScrollsTheWindowAndKeepsTheBottomRow) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    ConsoleHarness h;
    fillScreen(h.console);
    h.console.locate(row, 1);
    // "new" overwrites three letters in place. From row 24 the result scrolls up to row 23. From
    // row 25 it stays, as that row is outside the window, yet the window scrolls all the same and
    // the position returns to row 24.
    h.console.printLine("new");
    for (int r = 1; r <= 22; ++r)
      EXPECT_EQ(h.terminal.rowTrimmed(r), "row " + std::to_string(r + 1));
    EXPECT_EQ(h.terminal.rowTrimmed(23), row == 24 ? "new 24" : "row 24");
    EXPECT_EQ(h.terminal.rowTrimmed(24), "");
    EXPECT_EQ(h.terminal.rowTrimmed(25), row == 24 ? "bottom" : "newtom");
    expectPosition(h.console, {24, 1});
  }
}

TEST(ConsoleScreen, TextWrappingPastRow24Scrolls) {
  ConsoleHarness h;
  fillScreen(h.console);
  h.console.locate(24, 71);
  h.console.printText("0123456789ABC");  // 13 bytes, 10 columns left: a new row first
  EXPECT_EQ(h.terminal.rowTrimmed(23), "row 24");
  EXPECT_EQ(h.terminal.rowTrimmed(24), "0123456789ABC");
  EXPECT_EQ(h.terminal.rowTrimmed(25), "bottom");

  h.console.locate(1, 1);
  // The first 1920 bytes fill the window and wait in column 81 without scrolling.
  h.console.writeRaw(std::string(24 * 80 + 1, '#'));  // the last byte scrolls the window
  EXPECT_EQ(h.terminal.rowTrimmed(1), std::string(80, '#'));
  EXPECT_EQ(h.terminal.rowTrimmed(24), "#");
  EXPECT_EQ(h.terminal.rowTrimmed(25), "bottom");
}

TEST(ConsoleScreen, ControlBytes) {
  struct ControlCase {
    const char* name;
    Where from;
    std::string bytes;
    Where to;
    int beeps = 0;
  };
  // Tab stops are columns 1, 9, 17 and so on, so from column 80 the next is 81, the waiting place.
  // From 81 a tab first goes to the next row and then to its column 9, while byte 29 steps back to
  // column 80. Bytes 28 to 31 stop at the edges and don't wrap, and byte 31 does not enter row 25
  // from the window.
  const ControlCase cases[] = {
      {"7 beeps in place", {5, 10}, "\x07", {5, 10}, 1},
      {"9 from column 1", {5, 1}, "\t", {5, 9}},
      {"9 from column 8", {5, 8}, "\t", {5, 9}},
      {"9 on a tab stop moves a whole stop", {5, 9}, "\t", {5, 17}},
      {"9 from column 80", {5, 80}, "\t", {5, 81}},
      {"9 from column 81", {5, 80}, "x\t", {6, 9}},
      {"10 is a line end", {5, 10}, "\n", {6, 1}},
      {"13 is a line end", {5, 10}, "\r", {6, 1}},
      {"13 10 is two line ends", {5, 10}, "\r\n", {7, 1}},
      {"11 goes home", {5, 10}, "\x0b", {1, 1}},
      {"28 right", {5, 10}, "\x1c", {5, 11}},
      {"28 stops at column 80", {5, 80}, "\x1c", {5, 80}},
      {"29 left", {5, 10}, "\x1d", {5, 9}},
      {"29 stops at column 1", {5, 1}, "\x1d", {5, 1}},
      {"29 from column 81", {5, 80}, "x\x1d", {5, 80}},
      {"30 up", {5, 10}, "\x1e", {4, 10}},
      {"30 stops at row 1", {1, 10}, "\x1e", {1, 10}},
      {"30 from the bottom row into the window", {25, 10}, "\x1e", {24, 10}},
      {"31 down", {5, 10}, "\x1f", {6, 10}},
      {"31 stops at row 24", {24, 10}, "\x1f", {24, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleHarness h;
    h.console.locate(c.from.row, c.from.column);
    h.console.writeRaw(c.bytes);
    expectPosition(h.console, c.to);
    EXPECT_EQ(h.terminal.beeps(), c.beeps);
  }
}

TEST(ConsoleScreen, ControlBytesDrawNothingButTabBlanks) {
  ConsoleHarness h;
  // After "abc" the position is column 4; byte 28 makes it 5, bytes 31 and 30 cancel out, and
  // three times 29 lead to column 2, so X replaces the b.
  h.console.printText("abc\x07\x1c\x1f\x1e\x1d\x1d\x1dX");
  EXPECT_EQ(h.terminal.rowTrimmed(1), "aXc");
  EXPECT_EQ(h.terminal.rowTrimmed(2), "");

  h.console.locate(3, 1);
  h.console.printText("abcdefghijk");
  h.console.locate(3, 2);
  h.console.printText("\t");  // the blanks overwrite what stood there
  EXPECT_EQ(h.terminal.rowTrimmed(3), "a       ijk");
}

TEST(ConsoleScreen, FormFeedClearsTheScreen) {
  ConsoleHarness h;
  fillScreen(h.console);
  // The x lands after "bottom" on row 25 and is wiped with the rest; "yz" then starts at home.
  h.console.printText("x\x0cyz");
  EXPECT_EQ(h.terminal.rowTrimmed(1), "yz");
  EXPECT_EQ(h.terminal.rowTrimmed(25), "");
  expectPosition(h.console, {1, 3});
}

TEST(ConsoleScreen, OtherLowBytesAreDrawnAsGlyphs) {
  ConsoleHarness h;
  // The length keeps the leading zero byte, at which a C string would end. Each byte takes one
  // column, Backspace and Esc included.
  h.console.printText(std::string("\x00\x01\x08\x1b\x7f\xdb", 6));
  EXPECT_EQ(h.terminal.row(1).substr(0, 6), std::string("\x00\x01\x08\x1b\x7f\xdb", 6));
  expectPosition(h.console, {1, 7});
}

TEST(ConsoleScreen, PrintNumberLineWritesOneItemAndALineEnd) {
  ConsoleHarness h;
  h.console.locate(6, 50);
  h.console.printNumberLine(17);
  EXPECT_EQ(h.terminal.row(6).substr(48, 6), "  17  ");
  EXPECT_EQ(h.terminal.row(6).substr(49, 4), " 17 ");
  expectPosition(h.console, {7, 1});

  h.console.locate(8, 78);  // four bytes do not fit in three columns
  h.console.printNumberLine(17);
  EXPECT_EQ(h.terminal.rowTrimmed(8), "");
  EXPECT_EQ(h.terminal.row(9).substr(0, 4), " 17 ");
  expectPosition(h.console, {10, 1});

  h.console.locate(11, 78);  // three bytes fill the row, and its line end adds no empty row
  // A negative number has its sign in place of the leading blank, so three bytes suffice.
  h.console.printNumberLine(-5);
  EXPECT_EQ(h.terminal.row(11).substr(77), "-5 ");
  expectPosition(h.console, {12, 1});
}

TEST(ConsoleScreen, LocateAcceptsTheScreenAndRefusesTheRestWithFailure5) {
  const Where good[] = {{1, 1}, {25, 1}, {24, 80}, {25, 80}};
  for (const auto& where : good) {
    SCOPED_TRACE(std::to_string(where.row) + "," + std::to_string(where.column));
    ConsoleHarness h;
    h.console.locate(where.row, where.column);
    expectPosition(h.console, where);
  }
  const Where bad[] = {{0, 1},  {26, 1},  {1, 0},   {1, 81},     {-1, 1},
                       {1, -1}, {256, 1}, {1, 256}, {-32768, 1}, {32767, 32767}};
  for (const auto& where : bad) {
    SCOPED_TRACE(std::to_string(where.row) + "," + std::to_string(where.column));
    ConsoleHarness h;
    // A known position is set first, so a refused locate that changed the row or the column on its
    // way would be noticed.
    h.console.locate(3, 4);
    try {
      h.console.locate(where.row, where.column);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number, failure::kIllegalFunctionCall);
    }
    expectPosition(h.console, {3, 4});
  }
}

TEST(ConsoleScreen, ToUpperRaisesOnlyTheLettersAToZ) {
  EXPECT_EQ(Console::toUpper("r"), "R");
  EXPECT_EQ(Console::toUpper("q"), "Q");
  // The bytes just outside both letter ranges and those above 127 must stay as they are.
  EXPECT_EQ(Console::toUpper("azAZ09`{@[ \x81\xe9\xff"), "AZAZ09`{@[ \x81\xe9\xff");
  EXPECT_EQ(Console::toUpper(extendedKeyString(keycode::kF1)), extendedKeyString(keycode::kF1));
  // Only the length of an extended key is sure to stay: Alt-F1 (0 104) becomes Up (0 72).
  EXPECT_EQ(Console::toUpper(extendedKeyString('h')), extendedKeyString('H'));
  EXPECT_EQ(Console::toUpper(""), "");
}

TEST(ConsoleScreen, EachOperationHandsTheTerminalOneFrame) {
  ConsoleHarness h;
  // 5000 bytes are 62 rows and a half, so the window scrolls many times, but the terminal gets the
  // finished screen once and not step by step.
  h.console.printLine(std::string(5000, 'x'));
  EXPECT_EQ(h.terminal.changes(), 1);
  EXPECT_EQ(h.terminal.shown(), h.console.screen());
  EXPECT_EQ(h.terminal.cursorRow(), h.console.row());
  EXPECT_FALSE(h.terminal.cursorVisible());
  EXPECT_EQ(h.terminal.presents(), 0);  // presenting is the host's or the waits' business

  h.console.present();
  EXPECT_EQ(h.terminal.presents(), 1);
}

TEST(ConsoleScreen, WriteRawIgnoresTheLineFitRule) {
  ConsoleHarness h;
  h.console.locate(1, 78);
  h.console.writeRaw("*Break*");
  EXPECT_EQ(h.terminal.row(1).substr(77), "*Br");
  EXPECT_EQ(h.terminal.rowTrimmed(2), "eak*");
  h.console.lineEnd();
  expectPosition(h.console, {3, 1});
}

}  // namespace
}  // namespace morvanel::testing
