// readLine: the prompt, then one line edited on the screen until Enter, or read from a
// redirected input up to its carriage return. answerLine: the prompt, then a given line edited
// as if typed.
#include <algorithm>

#include "runtime/console/console.h"
#include "runtime/console/line_editor.h"

namespace morvanel {
namespace {

constexpr int kWindowRows = 24;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

}  // namespace

std::string Console::readLine(std::string_view prompt) {
  writePrompt(prompt);
  if (!inputIsConsole()) return readRedirectedLine();
  return editLine([this] { return waitForKey(); });
}

std::string Console::answerLine(std::string_view prompt, std::string_view answer) {
  writePrompt(prompt);
  std::size_t taken = 0;
  return editLine([&]() -> std::string {
    if (taken < answer.size()) return std::string(1, answer[taken++]);
    present();  // the whole answer stands after the prompt, as it would before Enter
    return std::string(1, char(kCarriageReturn));
  });
}

void Console::writePrompt(std::string_view prompt) {
  writeBytes(prompt);
  finishOperation();
}

std::string Console::editLine(const std::function<std::string()>& nextKey) {
  LineEditor editor;
  editStart_ = {row_, column_};
  drawnLength_ = 0;
  for (;;) {
    if (outputIsConsole()) {
      const Position cursor = editCursorPosition(editor.text(), editor.cursor());
      row_ = cursor.row;
      column_ = cursor.column;
      cursorVisible_ = true;
      finishOperation();
    }
    switch (editor.feed(nextKey())) {
      case EditOutcome::kDone:
        cursorVisible_ = false;
        // On the screen the edit has drawn the text already.
        echoLine(outputIsConsole() ? std::string_view() : editor.text(), true);
        return editor.text();
      case EditOutcome::kBreak:
        breakOffEdit(editor.text());
      case EditOutcome::kRefused:
        port_.beep();
        break;
      case EditOutcome::kToggleLabelRow:
        setLabelRowShown(!functionKeyRowShown_);
        break;
      case EditOutcome::kEdited:
        if (outputIsConsole()) drawEditText(editor.text());
        break;
      case EditOutcome::kIgnored:
        break;
    }
  }
}

std::string Console::readRedirectedLine() {
  std::string text;
  for (;;) {
    const auto byte = port_.readInputByte();
    if (!byte) {
      echoLine(text, false);
      raiseFailure(failure::kInputPastEndOfFile);
    }
    if (*byte == kCarriageReturn) break;
    // A line longer than an edit could make keeps its first bytes; the rest is dropped.
    if (*byte != kLineFeed && text.size() < LineEditor::kMaxLength) text.push_back(char(*byte));
  }
  echoLine(text, true);
  return text;
}

std::string Console::waitForKey() {
  for (;;) {
    std::string key = port_.takeKey();
    if (!key.empty()) return key;
    waitForInput();
  }
}

// Ends a line: the text (none when an edit has drawn it already) is drawn from the print
// position on, which then moves on (to the edit cursor, or the end of a text read from a
// redirected input); a redirected output gets the text itself, as a transcript of what the
// screen would show.
void Console::echoLine(std::string_view text, bool withLineEnd) {
  if (outputIsConsole()) {
    for (char c : text)
      drawByte(std::uint8_t(c));
  } else {
    for (char c : text)
      streamByte(std::uint8_t(c));
  }
  if (withLineEnd) writeLineEnd();
  finishOperation();
}

void Console::breakOffEdit(const std::string& text) {
  cursorVisible_ = false;
  if (outputIsConsole()) {
    const Position end = editPositionAfter(text);
    row_ = end.row;
    column_ = end.column;
  }
  echoLine(outputIsConsole() ? std::string_view() : text, false);
  port_.discardTypeAhead();
  throw ConsoleEnd{ConsoleEnd::Kind::kBreak};
}

// The text stands from the edit start on, row after row; the window scrolls when it grows past
// row 24. A line begun on the bottom row stays there and is shown only as far as it reaches.
void Console::drawEditText(const std::string& text) {
  if (!text.empty() && editStart_.row <= kWindowRows) {
    while (editCell(text.size() - 1).row > kWindowRows) {
      scrollWindow();
      --editStart_.row;
    }
  }
  const std::size_t cells = std::max(text.size(), drawnLength_);
  for (std::size_t offset = 0; offset < cells; ++offset) {
    const Position cell = editCell(offset);
    if (cell.row > Screen::kRows) break;
    screen_.at(cell.row, cell.column) = offset < text.size() ? text[offset] : Screen::kBlank;
  }
  drawnLength_ = text.size();
}

Console::Position Console::editCell(std::size_t offset) const {
  const int linear = editStart_.column - 1 + int(offset);
  return {editStart_.row + linear / Screen::kColumns, linear % Screen::kColumns + 1};
}

// Where the print position stands after the text, column 81 when it fills its last row.
Console::Position Console::editPositionAfter(const std::string& text) const {
  if (text.empty()) return editStart_;
  const Position last = editCell(text.size() - 1);
  if (last.row > Screen::kRows) return {Screen::kRows, Screen::kColumns + 1};
  return {last.row, last.column + 1};
}

Console::Position Console::editCursorPosition(const std::string& text, std::size_t cursor) const {
  if (cursor >= text.size()) return editPositionAfter(text);
  const Position cell = editCell(cursor);
  if (cell.row > Screen::kRows) return {Screen::kRows, Screen::kColumns + 1};
  return cell;
}

}  // namespace morvanel
