#include "runtime/console/line_editor.h"

#include <algorithm>

#include "runtime/console/key_codes.h"

namespace morvanel {
namespace {

constexpr std::size_t kTabWidth = 8;

// Control bytes that are typed into the text like any character.
bool isTypedControl(unsigned char byte) {
  switch (byte) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return true;
    default:
      return false;
  }
}

bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isFunctionKey(unsigned char code) {
  return (code >= keycode::kF1 && code <= keycode::kF10) || code == keycode::kF11 ||
         code == keycode::kF12;
}

}  // namespace

EditOutcome LineEditor::feed(std::string_view key) {
  if (key.size() == 1) return feedByte(static_cast<unsigned char>(key[0]));
  if (isExtendedKey(key)) return feedExtended(static_cast<unsigned char>(key[1]));
  return EditOutcome::kRefused;
}

EditOutcome LineEditor::feedByte(unsigned char byte) {
  if (byte >= 32 || isTypedControl(byte)) return enter(byte);
  switch (byte) {
    case 2:
      return moveTo(wordBefore());  // Ctrl-B
    case 3:
      return EditOutcome::kBreak;  // Ctrl-C
    case 5:
      return deleteToEnd();  // Ctrl-E
    case 6:
      return moveTo(wordAfter());  // Ctrl-F
    case 8:
      return backspace();  // Backspace, Ctrl-H
    case 9:
      return tab();  // Tab, Ctrl-I
    case 10:
      return EditOutcome::kIgnored;  // Ctrl-J
    case 11:
      return moveTo(0);  // Ctrl-K
    case 13:
      return EditOutcome::kDone;  // Enter, Ctrl-M
    case 14:
      return moveTo(text_.size());  // Ctrl-N
    case 18:
      return toggleInsert();  // Ctrl-R
    case 20:
      return EditOutcome::kToggleLabelRow;  // Ctrl-T
    case 21:
      return eraseAll();  // Ctrl-U
    case 27:
      return eraseAll();  // Esc
    case 28:
      return right();  // Ctrl-backslash
    case 29:
      return moveTo(cursor_ == 0 ? 0 : cursor_ - 1);  // Ctrl-]
    default:
      return EditOutcome::kRefused;  // Ctrl-G, Ctrl-L, 0, 30, 31
  }
}

EditOutcome LineEditor::feedExtended(unsigned char code) {
  switch (code) {
    case keycode::kCtrlBreak:
      return EditOutcome::kBreak;
    case keycode::kHome:
      return moveTo(0);
    case keycode::kEnd:
      return moveTo(text_.size());
    case keycode::kLeft:
      return moveTo(cursor_ == 0 ? 0 : cursor_ - 1);
    case keycode::kRight:
      return right();
    case keycode::kCtrlLeft:
      return moveTo(wordBefore());
    case keycode::kCtrlRight:
      return moveTo(wordAfter());
    case keycode::kCtrlEnd:
      return deleteToEnd();
    case keycode::kInsert:
      return toggleInsert();
    case keycode::kDelete:
      return deleteUnder();
    default:
      return isFunctionKey(code) ? EditOutcome::kIgnored : EditOutcome::kRefused;
  }
}

EditOutcome LineEditor::enter(unsigned char byte) {
  const bool grows = insertMode_ || cursor_ == text_.size();
  if (grows && text_.size() >= kMaxLength) return EditOutcome::kRefused;
  if (grows) {
    text_.insert(cursor_, 1, char(byte));
  } else {
    text_[cursor_] = char(byte);
  }
  ++cursor_;
  return EditOutcome::kEdited;
}

// A Tab that would make the text too long is refused as a whole.
EditOutcome LineEditor::tab() {
  const std::size_t blanks = kTabWidth - cursor_ % kTabWidth;
  const std::size_t end = cursor_ + blanks;
  const std::size_t newLength = insertMode_ ? text_.size() + blanks : std::max(text_.size(), end);
  if (newLength > kMaxLength) return EditOutcome::kRefused;
  for (std::size_t i = 0; i < blanks; ++i)
    enter(' ');
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::eraseAll() {
  text_.clear();
  cursor_ = 0;
  insertMode_ = false;
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::backspace() {
  if (text_.empty()) return EditOutcome::kIgnored;
  if (cursor_ > 0) --cursor_;
  text_.erase(cursor_, 1);
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::deleteUnder() {
  if (cursor_ == text_.size()) return EditOutcome::kIgnored;
  text_.erase(cursor_, 1);
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::deleteToEnd() {
  text_.erase(cursor_);
  insertMode_ = false;
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::moveTo(std::size_t position) {
  cursor_ = position;
  insertMode_ = false;
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::right() {
  if (cursor_ < text_.size()) return moveTo(cursor_ + 1);
  if (text_.size() >= kMaxLength) return EditOutcome::kRefused;
  text_.push_back(' ');
  return moveTo(cursor_ + 1);
}

EditOutcome LineEditor::toggleInsert() {
  insertMode_ = !insertMode_;
  return EditOutcome::kEdited;
}

std::size_t LineEditor::wordBefore() const {
  std::size_t position = cursor_;
  while (position > 0 && !isWordByte(text_[position - 1]))
    --position;
  while (position > 0 && isWordByte(text_[position - 1]))
    --position;
  return position;
}

std::size_t LineEditor::wordAfter() const {
  std::size_t position = cursor_;
  while (position < text_.size() && isWordByte(text_[position]))
    ++position;
  while (position < text_.size() && !isWordByte(text_[position]))
    ++position;
  return position;
}

}  // namespace morvanel
