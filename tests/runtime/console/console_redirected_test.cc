/*
 * Runs the console with its output, its input or both taken away from the screen and the keyboard.
 * Redirected output becomes a byte stream with CR LF line ends, read back through output(), while
 * printing leaves the screen model untouched. Redirected input is a script given by feedInput
 * before the first read; readLine takes its bytes without editing, and its end shows up
 * differently in pollKey, readLine and waitAnyKey.
 */
#include <gtest/gtest.h>

#include <string>

#include "console_harness.h"

namespace morvanel::testing {
namespace {

// ConsoleHarness takes the input side first and the output side second.
constexpr bool kConsole = true;
constexpr bool kRedirected = false;

TEST(RedirectedOutput, PrintsBytesWithCrLfLineEndsAndDrawsNothing) {
  ConsoleHarness h(kConsole, kRedirected);
  h.console.clearScreen();
  h.console.locate(6, 50);
  h.console.printText("Number: ");
  h.console.printNumberLine(17);
  h.console.printLine("");
  h.console.printLine("a\rb");
  // A number brings its own blanks, hence two after the colon. The lone carriage return inside the
  // last item also comes out as CR LF.
  EXPECT_EQ(h.terminal.output(), "Number:  17 \r\n\r\na\r\nb\r\n");
  EXPECT_EQ(h.terminal.changes(), 0);
  EXPECT_EQ(h.terminal.presents(), 0);
  EXPECT_EQ(h.console.screen(), Screen());  // the model keeps only clearScreen and locate
  EXPECT_EQ(h.console.row(), 6);
  EXPECT_EQ(h.console.column(), 50);
}

TEST(RedirectedOutput, LineFitRuleCountsTheStreamsOwnColumn) {
  struct StreamFitCase {
    const char* name;
    std::size_t before;
    std::size_t item;
    bool newLine;
  };
  // 70 + 10 = 80 still fits and 70 + 11 does not. From column 1 a 200-byte item stays, but 256
  // bytes move even there, and at column 91 a single byte moves.
  const StreamFitCase cases[] = {
      {"fills 80 columns", 70, 10, false},          {"one more is moved", 70, 11, true},
      {"from column 1 never moved", 0, 200, false}, {"past column 80 always moved", 90, 1, true},
      {"256 bytes always moved", 0, 256, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleHarness h(kConsole, kRedirected);
    h.console.printText(std::string(c.before, 'a'));
    h.console.printText(std::string(c.item, 'b'));
    const std::string expected =
        std::string(c.before, 'a') + (c.newLine ? "\r\n" : "") + std::string(c.item, 'b');
    EXPECT_EQ(h.terminal.output(), expected);
  }
}

TEST(RedirectedOutput, ColumnCountsFromTheLastLineEnd) {
  ConsoleHarness h(kConsole, kRedirected);
  // The line end sets the count back to column 1; were the 60 a's still counted, the 50 b's would
  // not fit.
  h.console.printLine(std::string(60, 'a'));
  h.console.printText(std::string(50, 'b'));
  h.console.writeRaw(std::string("\t", 1));   // column 51 to the stop at 57
  h.console.printText(std::string(24, 'c'));  // 24 columns left: fits
  h.console.printText("d");                   // none left: moved
  h.console.printText("");
  EXPECT_EQ(h.terminal.output(), std::string(60, 'a') + "\r\n" + std::string(50, 'b') + "\t" +
                                     std::string(24, 'c') + "\r\nd");
}

TEST(RedirectedOutput, ReportsAndPresentGoToTheStream) {
  ConsoleHarness h(kConsole, kRedirected);
  h.console.lineEnd();
  h.console.writeRaw("*Break*");
  h.console.present();
  EXPECT_EQ(h.terminal.output(), "\r\n*Break*");
  EXPECT_EQ(h.terminal.flushes(), 1);
  EXPECT_EQ(h.terminal.presents(), 0);
}

TEST(RedirectedOutput, LocateStillRefusesOutOfRange) {
  ConsoleHarness h(kConsole, kRedirected);
  EXPECT_THROW(h.console.locate(26, 1), Failure);
  EXPECT_EQ(h.terminal.output(), "");
}

TEST(RedirectedOutput, AnEditedLineIsWrittenAfterItsPrompt) {
  ConsoleHarness h(kConsole, kRedirected);
  // The two Backspaces take back "QF" and "AF" follows. Bytes in a stream can't be corrected, so
  // the line is written once, as it stands at Enter.
  typeAll(h.terminal, keys({"C:\\PQF", "\x08\x08", "AF", kEnter}));
  EXPECT_EQ(h.console.readLine("Directory? "), "C:\\PAF");
  h.console.printLine("next");
  EXPECT_EQ(h.terminal.output(), "Directory? C:\\PAF\r\nnext\r\n");
  EXPECT_EQ(h.terminal.changes(), 0);
  EXPECT_EQ(h.terminal.presents(), 0);
}

TEST(RedirectedOutput, ThePromptIsHandedOverBeforeTheKeyWait) {
  ConsoleHarness h(kConsole, kRedirected);
  h.terminal.waitLimit = 1;
  EXPECT_THROW(h.console.readLine("Directory? "), FakeTerminal::InputWaitLimit);
  EXPECT_EQ(h.terminal.output(), "Directory? ");
  EXPECT_EQ(h.terminal.flushes(), 1);
}

TEST(RedirectedOutput, BreakWritesTheTypedTextSoTheReportFollowsIt) {
  ConsoleHarness h(kConsole, kRedirected);
  typeAll(h.terminal, keys({"ab", "\x03"}));
  EXPECT_THROW(h.console.readLine("? "), ConsoleEnd);
  EXPECT_EQ(h.terminal.output(), "? ab");
}

TEST(RedirectedInput, PollKeyTakesOneByteAndEndsTheRunWhenUsedUp) {
  ConsoleHarness h(kRedirected, kConsole);
  // The length is given because the text holds a zero byte, which would end a C string. That byte
  // is handed over alone, not joined to the next one as an extended key.
  h.terminal.feedInput(std::string("x\0\x1b", 3));
  EXPECT_EQ(h.console.pollKey(), "x");
  EXPECT_EQ(h.console.pollKey(), std::string(1, '\0'));
  EXPECT_EQ(h.console.pollKey(), "\x1b");
  try {
    h.console.pollKey();
    ADD_FAILURE() << "no end";
  } catch (const ConsoleEnd& end) {
    EXPECT_EQ(end.kind, ConsoleEnd::Kind::kInputUsedUp);
  }
}

TEST(RedirectedInput, ReadLineTakesBytesUpToCarriageReturnAndEchoesThem) {
  ConsoleHarness h(kRedirected, kRedirected);
  h.terminal.feedInput("x/home/ann/\nPAF\rQ");
  EXPECT_EQ(h.console.pollKey(), "x");
  // The line feed inside the line is dropped, the carriage return ends it without being part of
  // the result, and "Q" is left for the next read.
  EXPECT_EQ(h.console.readLine("Directory? "), "/home/ann/PAF");
  EXPECT_EQ(h.console.pollKey(), "Q");
  EXPECT_EQ(h.terminal.output(), "Directory? /home/ann/PAF\r\n");
}

TEST(RedirectedInput, ReadLineDoesNoEditing) {
  ConsoleHarness h(kRedirected, kRedirected);
  // Backspace, byte 3, Esc and tab, which edit or break at the keyboard, are kept here as text.
  h.terminal.feedInput(std::string("a\x08\x03\x1b\tb\r", 7));
  EXPECT_EQ(h.console.readLine(""), "a\x08\x03\x1b\tb");
}

TEST(RedirectedInput, ReadLineKeepsTheFirst255BytesOfALongerLine) {
  ConsoleHarness h(kRedirected, kRedirected);
  // The 45 bytes past the limit are read and dropped up to the carriage return; otherwise the poll
  // would get a "d".
  h.terminal.feedInput(std::string(300, 'd') + "\rn");
  EXPECT_EQ(h.console.readLine(""), std::string(255, 'd'));
  EXPECT_EQ(h.console.pollKey(), "n");
}

TEST(RedirectedInput, ReadLineOnAUsedUpInputRaisesFailure62) {
  ConsoleHarness h(kRedirected, kRedirected);
  // No carriage return follows, so the five bytes are echoed and then the read fails instead of
  // returning them; pollKey on a used-up input throws ConsoleEnd instead.
  h.terminal.feedInput("C:\\PA");
  try {
    h.console.readLine("? ");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number, failure::kInputPastEndOfFile);
  }
  EXPECT_EQ(h.terminal.output(), "? C:\\PA");
}

TEST(RedirectedInput, EchoOnTheScreenStandsAfterThePrompt) {
  ConsoleHarness h(kRedirected, kConsole);
  h.terminal.feedInput("C:\\PAF\r");
  EXPECT_EQ(h.console.readLine("Directory? "), "C:\\PAF");
  EXPECT_EQ(h.terminal.rowTrimmed(1), "Directory? C:\\PAF");
  EXPECT_EQ(h.console.row(), 2);
  EXPECT_EQ(h.console.column(), 1);
  EXPECT_EQ(h.terminal.output(), "");
}

TEST(RedirectedInput, WaitAnyKeyReturnsOnAUsedUpInputAndDiscardKeepsTheScript) {
  ConsoleHarness h(kRedirected, kConsole);
  h.terminal.feedInput("yz");
  // Discarding must not eat the script, which is no type-ahead: "y" is still there for waitAnyKey
  // and "z" for the poll.
  h.console.discardTypeAhead();
  EXPECT_EQ(h.terminal.discards(), 0);
  h.console.waitAnyKey();
  EXPECT_EQ(h.console.pollKey(), "z");
  h.console.waitAnyKey();  // used up: returns without ending the run
  EXPECT_EQ(h.terminal.waits(), 0);
}

}  // namespace
}  // namespace morvanel::testing
