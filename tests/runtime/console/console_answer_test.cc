// answerLine: a given line stands after its prompt as the same line typed and ended with Enter
// would, on the screen and on a redirected output, and nothing is read from the input.
#include <gtest/gtest.h>

#include <string>

#include "console_harness.h"

namespace morvanel::testing {
namespace {

// The first test runs each line twice, once typed key by key into readLine and once passed to
// answerLine, and compares the two consoles, so typed input is the reference and no expected
// screens are written out. It repeats this for each pairing of console and redirected input and
// output. The second test checks what the comparison leaves out: that waiting input stays unread
// and the terminal is updated once.
constexpr bool kConsole = true;
constexpr bool kRedirected = false;

struct LineCase {
  const char* name;
  int row;  // where the prompt stands
  std::string line;
};

// The prompt's 7 characters count towards the width: 73 more fill an 80-column row exactly, and
// 255 make 262, three full rows and 22 characters on a fourth.
const LineCase kLines[] = {
    {"a short line", 1, "paf"},
    {"drive and backslashes", 1, "C:\\PAF\\"},
    {"blanks and glyphs of the code page", 3, " Stammb\x84ume \xdb"},
    {"the longest line, over four rows", 1, std::string(255, 'a')},
    {"a long line from row 23 scrolls the window", 23, std::string(200, 'b')},
    {"a line begun on the bottom row", 25, "abc"},
    {"a long line begun on the bottom row", 25, std::string(100, 'c')},
    {"a line filling row 24 to its end", 24, std::string(73, 'd')},
    {"an empty line", 1, ""},
};

// Where the console stands after the line: its screen, print position and cursor.
void expectSameConsole(const ConsoleHarness& given, const ConsoleHarness& typed) {
  EXPECT_EQ(given.console.screen(), typed.console.screen());
  EXPECT_EQ(given.console.row(), typed.console.row());
  EXPECT_EQ(given.console.column(), typed.console.column());
  EXPECT_EQ(given.console.cursorVisible(), typed.console.cursorVisible());
  EXPECT_EQ(given.terminal.output(), typed.terminal.output());
}

// Both consoles need the same preparation, because expectSameConsole also compares the terminals'
// output.
void startAt(ConsoleHarness& h, int row) {
  h.console.clearScreen();
  h.console.printText("earlier text");
  h.console.locate(row, 1);
}

TEST(ConsoleAnswerLine, StandsAsTheSameLineTypedAtTheKeyboard) {
  for (const bool output : {kConsole, kRedirected}) {
    for (const bool input : {kConsole, kRedirected}) {
      for (const LineCase& c : kLines) {
        SCOPED_TRACE(std::string(c.name) + (output ? ", screen" : ", redirected output") +
                     (input ? ", keyboard" : ", redirected input"));
        // The reference always has keyboard input, since its line is typed; only the output
        // follows the loop.
        ConsoleHarness typed(kConsole, output);
        startAt(typed, c.row);
        typed.terminal.typeText(c.line + kEnter);
        // A failed reference ends the whole test, as comparing with it would prove nothing.
        ASSERT_EQ(typed.console.readLine("Enter: "), c.line);

        ConsoleHarness given(input, output);
        startAt(given, c.row);
        EXPECT_EQ(given.console.answerLine("Enter: ", c.line), c.line);
        expectSameConsole(given, typed);
      }
    }
  }
}

TEST(ConsoleAnswerLine, ReadsNothingAndBringsTheTerminalUpToDateOnce) {
  ConsoleHarness keyboard(kConsole, kConsole);
  keyboard.terminal.typeText("q");
  keyboard.console.answerLine("Enter: ", "paf");
  EXPECT_EQ(keyboard.terminal.keysLeft(), 1u);
  EXPECT_EQ(keyboard.terminal.waits(), 0);
  EXPECT_EQ(keyboard.terminal.presents(), 1);
  EXPECT_EQ(keyboard.terminal.rowTrimmed(1), "Enter: paf");

  ConsoleHarness script(kRedirected, kRedirected);
  script.terminal.feedInput("q");
  script.console.answerLine("Enter: ", "paf");
  // Getting the byte back shows that answerLine left it in the redirected input.
  EXPECT_EQ(script.console.pollKey(), "q");
  EXPECT_EQ(script.terminal.flushes(), 1);
  EXPECT_EQ(script.terminal.output(), "Enter: paf\r\n");
}

}  // namespace
}  // namespace morvanel::testing
