/*
 * Carries out printing, positioning and key polling over a TerminalPort, asking the port each time
 * whether a side is the console or redirected. Output goes either into the screen model or into
 * streamBuffer_, and finishOperation then hands the frame or the gathered bytes to the port.
 * Bringing the terminal up to date is a separate step: finishOperation sets changedSincePresent_,
 * present clears it, and waitForInput presents only while it is set.
 */
#include "runtime/console/console.h"

#include "runtime/console/key_codes.h"
#include "runtime/console/number_text.h"

namespace morvanel {
namespace {

constexpr int kLongItem = 256;  // an item this long always starts a new line

bool outOfRange(int value, int lowest, int highest) {
  return value < lowest || value > highest;
}

// The line-fit rule: an item that does not fit the rest of the row starts on the next one.
bool needsLineEndFirst(int column, std::size_t length) {
  if (length == 0) return false;
  // The cells from the print position to column 80: at column 75 that is 6, so an item of 7 bytes
  // moves to the next row. At column 1 an item of 81 to 255 bytes stays and wraps, since a new row
  // would give it no more room.
  const int left = Screen::kColumns + 1 - column;
  return (column != 1 && int(length) > left) || length >= std::size_t(kLongItem);
}

}  // namespace

Console::Console(TerminalPort& port) : port_(port) {}

void Console::clearScreen() {
  blankScreen();
  finishOperation();
}

void Console::locate(int row, int column) {
  // While the label row is shown, row 25 belongs to it and cannot be addressed.
  const int lastRow = functionKeyRowShown_ ? Screen::kRows - 1 : Screen::kRows;
  if (outOfRange(row, 1, lastRow) || outOfRange(column, 1, Screen::kColumns)) {
    raiseFailure(failure::kIllegalFunctionCall);
  }
  row_ = row;
  column_ = column;
  finishOperation();
}

void Console::printText(std::string_view text) {
  writeItem(text);
  finishOperation();
}

void Console::printLine(std::string_view text) {
  writeItem(text);
  writeLineEnd();
  finishOperation();
}

void Console::printNumberLine(float value) {
  std::string item = numberText(value);
  // The blank is part of the item, so it counts in the line fit.
  item += ' ';
  writeItem(item);
  writeLineEnd();
  finishOperation();
}

std::string Console::pollKey() {
  if (!inputIsConsole()) {
    const auto byte = port_.readInputByte();
    // An empty string would mean "no key yet" and keep a polling caller waiting for input that
    // cannot come.
    if (!byte) throw ConsoleEnd{ConsoleEnd::Kind::kInputUsedUp};
    return std::string(1, char(*byte));
  }
  for (;;) {
    std::string key = port_.takeKey();
    // An empty string passes this test too, so the call returns at once when no key is waiting.
    if (!isCtrlBreak(key)) return key;
  }
}

std::string Console::toUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Only the 26 ASCII letters change; accented letters of the code page stay as they are.
    if (c >= 'a' && c <= 'z') c = char(c - ('a' - 'A'));
  }
  return upper;
}

void Console::writeRaw(std::string_view bytes) {
  writeBytes(bytes);
  finishOperation();
}

void Console::lineEnd() {
  writeLineEnd();
  finishOperation();
}

void Console::waitForInput() {
  presentIfChanged();
  port_.awaitInput();
}

void Console::waitAnyKey() {
  if (!inputIsConsole()) {
    port_.readInputByte();
    return;
  }
  for (;;) {
    const std::string key = port_.takeKey();
    if (!key.empty() && !isCtrlBreak(key)) return;
    waitForInput();
  }
}

// A redirected input holds no type-ahead: its bytes are the script's answers.
void Console::discardTypeAhead() {
  if (inputIsConsole()) port_.discardTypeAhead();
}

void Console::pause(std::chrono::milliseconds duration) {
  port_.pause(duration);
}

void Console::present() {
  if (outputIsConsole()) {
    port_.present(frame());
  } else {
    port_.flushOutput();
  }
  changedSincePresent_ = false;
}

bool Console::inputIsConsole() const {
  return port_.inputIsConsole();
}

bool Console::outputIsConsole() const {
  return port_.outputIsConsole();
}

void Console::writeItem(std::string_view item) {
  if (outputIsConsole()) {
    if (needsLineEndFirst(column_, item.size())) screenLineEnd();
  } else {
    if (needsLineEndFirst(streamColumn_, item.size())) streamLineEnd();
  }
  writeBytes(item);
}

void Console::writeBytes(std::string_view bytes) {
  if (outputIsConsole()) {
    for (char c : bytes)
      putByte(std::uint8_t(c));
  } else {
    streamBytes(bytes);
  }
}

void Console::writeLineEnd() {
  if (outputIsConsole()) {
    screenLineEnd();
  } else {
    streamLineEnd();
  }
}

void Console::finishOperation() {
  changedSincePresent_ = true;
  if (outputIsConsole()) {
    port_.screenChanged(frame());
  } else if (!streamBuffer_.empty()) {
    // Cleared after the write, so the next operation does not send these bytes again.
    port_.writeOutput(streamBuffer_);
    streamBuffer_.clear();
  }
}

void Console::presentIfChanged() {
  if (changedSincePresent_) present();
}

}  // namespace morvanel
