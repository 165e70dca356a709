#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/console/console_end.h"
#include "runtime/console/screen.h"
#include "runtime/console/terminal_port.h"
#include "runtime/failuretrap/failure.h"

namespace morvanel {

// The program's whole user interface: one 80 x 25 text screen and the keyboard, or the
// redirected standard streams in their place. Texts are byte strings of code page 437.
// Failures are raised as Failure (5 from locate, 62 from readLine on a used-up input); the ends
// of the run it meets (a break in readLine, a used-up input in pollKey) are thrown as ConsoleEnd
// for the failure trap to carry out.
class Console {
 public:
  explicit Console(TerminalPort& port);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void clearScreen();
  void locate(int row, int column);
  void printText(std::string_view text);
  void printLine(std::string_view text);
  void printNumberLine(float value);
  std::string pollKey();
  static std::string toUpper(std::string_view text);
  std::string readLine(std::string_view prompt);
  // The prompt, then `answer` taken as if typed at it and ended with Enter: each byte goes
  // through the line editor as a typed character, the text stands on the screen where the typed
  // keys would leave it (brought up to date before the line ends), and a redirected output gets
  // it as a typed line. Nothing is read from the input.
  std::string answerLine(std::string_view prompt, std::string_view answer);

  // For the failure trap's reports: bytes written one by one at the print position as they
  // come (control bytes acted on), without the line-fit rule.
  void writeRaw(std::string_view bytes);
  // One line end: a move to column 1 of the next row; 13 10 on a redirected output.
  void lineEnd();
  // Between two pollKey calls that found nothing: brings the terminal up to date, then waits
  // until a key may be waiting or a short time has passed.
  void waitForInput();
  // Waits for one key and drops it; also returns when a redirected input is used up.
  void waitAnyKey();
  void discardTypeAhead();
  // Waits for the given time without taking any key; a stop request ends it early.
  void pause(std::chrono::milliseconds duration);
  // Brings the terminal (or the redirected output) up to date now.
  void present();

  bool inputIsConsole() const;
  bool outputIsConsole() const;

  // The model, for the host's final restore and for tests.
  const Screen& screen() const { return screen_; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool functionKeyRowShown() const { return functionKeyRowShown_; }
  ScreenFrame frame() const { return {screen_, row_, column_, cursorVisible_}; }

 private:
  struct Position {
    int row;
    int column;
  };

  // The screen model (console_screen.cc).
  void putByte(std::uint8_t byte);   // control bytes acted on
  void drawByte(std::uint8_t byte);  // always drawn as a glyph
  void screenLineEnd();
  void scrollWindow();
  void tabOnScreen();
  void moveWithinWindow(std::uint8_t control);
  void blankScreen();
  void blankRow(int row);
  void drawLabelRow();
  void setLabelRowShown(bool shown);

  // The redirected output (console_stream.cc): bytes gather in streamBuffer_ until the
  // operation ends.
  void streamByte(std::uint8_t byte);
  void streamBytes(std::string_view bytes);  // as streamByte for each
  void streamLineEnd();

  // Both outputs.
  void writeItem(std::string_view item);  // under the line-fit rule
  void writeBytes(std::string_view bytes);
  void writeLineEnd();
  // Ends every operation: hands the change to the terminal or the bytes to the output.
  void finishOperation();
  void presentIfChanged();

  // readLine (console_read_line.cc).
  void writePrompt(std::string_view prompt);
  std::string editLine(const std::function<std::string()>& nextKey);
  std::string readRedirectedLine();
  std::string waitForKey();
  void echoLine(std::string_view text, bool withLineEnd);
  void drawEditText(const std::string& text);
  Position editCell(std::size_t offset) const;
  Position editPositionAfter(const std::string& text) const;
  Position editCursorPosition(const std::string& text, std::size_t cursor) const;
  [[noreturn]] void breakOffEdit(const std::string& text);

  TerminalPort& port_;
  Screen screen_;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  bool functionKeyRowShown_ = false;
  int streamColumn_ = 1;  // the redirected output's column, counted from its last line end
  std::string streamBuffer_;
  bool changedSincePresent_ = true;
  // Where the line being edited starts on the screen, and how many of its bytes stand there.
  Position editStart_{1, 1};
  std::size_t drawnLength_ = 0;
};

}  // namespace morvanel
