// readLine through the console on any sequence of key strings (or any redirected input), line
// after line. Each line must come back within 255 bytes without a carriage return, and what
// the user sees must be what was returned: on the screen the prompt followed by the text and
// nothing else in the window, on a redirected output the prompt, the text and one line end.
// A break ends the edit only for Ctrl-C or Ctrl-Break, with the print position at the end of
// the text shown. Lines may also begin anywhere on the screen, where only the bounds are
// checked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "invariant.h"
#include "runtime/console/console.h"
#include "runtime/console/console_end.h"
#include "runtime/failuretrap/failure.h"
#include "support/fake_terminal.h"

namespace morvanel::fuzzing {
namespace {

constexpr std::string_view kPrompt = "Enter Drive:\\path of your PAF Data Files: ";
constexpr std::size_t kWindowCells = 24 * Screen::kColumns;

std::string windowText(const Screen& screen) {
  return std::string(screen.cells.begin(), screen.cells.begin() + kWindowCells);
}

void checkScreenShows(const Console& console, const std::string& text) {
  std::string expected = std::string(kPrompt) + text;
  expected.resize(kWindowCells, ' ');
  check(windowText(console.screen()) == expected, "the window shows other than prompt and text");
}

void checkLine(const std::string& text, bool redirectedInput) {
  check(text.size() <= 255, "a line longer than 255 bytes");
  check(text.find('\r') == std::string::npos, "a carriage return in a line");
  if (redirectedInput) check(text.find('\n') == std::string::npos, "a line feed in a line");
}

// After a break the text typed so far stands between the prompt and the print position, and
// the window is blank after it.
void checkBreak(const Console& console) {
  const std::size_t position = (console.row() - 1) * Screen::kColumns + (console.column() - 1);
  check(position >= kPrompt.size() && position <= kPrompt.size() + 255,
        "the print position after a break is not at the end of a typed text");
  const std::string window = windowText(console.screen());
  check(window.compare(0, kPrompt.size(), kPrompt) == 0, "the prompt is gone after a break");
  check(window.find_first_not_of(' ', position) == std::string::npos,
        "the window is not blank after the broken-off text");
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace
}  // namespace morvanel::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvanel;
  using namespace morvanel::fuzzing;
  if (size == 0) return 0;
  const bool keyboard = (data[0] & 1) == 0;
  const bool screen = (data[0] & 2) == 0;
  // Lines begun anywhere on the screen, the bottom row too, where the window must scroll.
  const bool anywhere = (data[0] & 4) != 0 && size >= 3;
  const int startRow = anywhere ? 1 + data[1] % Screen::kRows : 1;
  const int startColumn = anywhere ? 1 + data[2] % Screen::kColumns : 1;
  testing::FakeTerminal terminal(keyboard, screen);
  terminal.waitLimit = 1;  // a wait with no key left ends the input
  std::size_t breakKeys = 0;
  for (std::size_t at = anywhere ? 3 : 1; at < size; ++at) {
    if (!keyboard) {
      terminal.feedInput(std::string(1, char(data[at])));
    } else if (data[at] == 0 && at + 1 < size) {
      terminal.typeKey(std::string{'\0', char(data[++at])});
      if (data[at] == 0) ++breakKeys;
    } else {
      terminal.typeKey(std::string(1, char(data[at])));
      if (data[at] == 3) ++breakKeys;
    }
  }
  Console console(terminal);
  for (int lines = 0; lines < 1000; ++lines) {
    const std::size_t outputBefore = terminal.output().size();
    try {
      if (anywhere) {
        // Row 25 is out of reach while the function-key labels stand there.
        console.locate(std::min(startRow, console.functionKeyRowShown() ? 24 : 25), startColumn);
        const std::string text = console.readLine(kPrompt);
        checkLine(text, !keyboard);
        check(console.row() >= 1 && console.row() <= Screen::kRows && console.column() >= 1 &&
                  console.column() <= Screen::kColumns + 1,
              "the print position left the screen");
        continue;
      }
      console.clearScreen();
      const std::string text = console.readLine(kPrompt);
      checkLine(text, !keyboard);
      if (screen) {
        checkScreenShows(console, text);
        check(console.column() == 1 && console.row() >= 2 && console.row() <= 5,
              "after Enter the print position is not at the start of a row below the prompt");
      } else {
        check(terminal.output().size() > outputBefore &&
                  endsWith(terminal.output(), std::string(kPrompt) + text + "\r\n"),
              "the redirected output is not the prompt, the text and a line end");
      }
    } catch (const testing::FakeTerminal::InputWaitLimit&) {
      return 0;
    } catch (const ConsoleEnd& end) {
      check(end.kind == ConsoleEnd::Kind::kBreak, "readLine ended the run other than by a break");
      check(keyboard && breakKeys > 0, "a break without Ctrl-C or Ctrl-Break");
      if (screen && !anywhere) checkBreak(console);
      return 0;
    } catch (const Failure& failure) {
      check(!keyboard && failure.number == failure::kInputPastEndOfFile,
            "readLine raised a failure other than 62 at the end of a redirected input");
      return 0;
    }
  }
  return 0;
}
