/*
 * Applies key strings to one line of text held in memory, without drawing anything. feed turns a
 * key into an Action through two tables, carries it out on the text, cursor and insert mode, and
 * returns an EditOutcome that tells the caller whether to redraw, beep, finish or break off. Edits
 * keep the cursor between 0 and the text's length, where the length itself is the place after the
 * last byte. An edit that would exceed kMaxLength is refused and changes nothing.
 */
#include "runtime/console/line_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "runtime/console/key_codes.h"

namespace morvanel {
namespace {

constexpr std::size_t kTabWidth = 8;

// What a key asks for, before the state of the text decides whether it can be done; EditOutcome
// reports what came of it.
enum class Action {
  kCharacter,
  kEnter,
  kEraseAll,
  kBackspace,
  kDelete,
  kDeleteToEnd,
  kHome,
  kEnd,
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kTab,
  kInsert,
  kLabelRow,
  kBreak,
  kIgnore,
  kRefuse
};

// Control bytes (below 32) that edit; the other control bytes are typed as characters.
constexpr std::array<std::pair<std::uint8_t, Action>, 20> kControlBytes{{
    {2, Action::kWordLeft},     // Ctrl-B
    {3, Action::kBreak},        // Ctrl-C
    {5, Action::kDeleteToEnd},  // Ctrl-E
    {6, Action::kWordRight},    // Ctrl-F
    {7, Action::kRefuse},       // Ctrl-G
    {8, Action::kBackspace},    // Backspace, Ctrl-H
    {9, Action::kTab},          // Tab, Ctrl-I
    {10, Action::kIgnore},      // Ctrl-J
    {11, Action::kHome},        // Ctrl-K
    {12, Action::kRefuse},      // Ctrl-L
    {13, Action::kEnter},       // Enter, Ctrl-M
    {14, Action::kEnd},         // Ctrl-N
    {18, Action::kInsert},      // Ctrl-R
    {20, Action::kLabelRow},    // Ctrl-T
    {21, Action::kEraseAll},    // Ctrl-U
    {27, Action::kEraseAll},    // Esc
    {28, Action::kRight},       // Ctrl-backslash
    {29, Action::kLeft},        // Ctrl-]
    {30, Action::kRefuse},      // Ctrl-^
    {31, Action::kRefuse},      // Ctrl-_
}};

// Extended keys that edit; F1 to F12 are ignored and every other one is refused.
constexpr std::array<std::pair<std::uint8_t, Action>, 10> kExtendedKeys{{
    {keycode::kCtrlBreak, Action::kBreak},
    {keycode::kHome, Action::kHome},
    {keycode::kEnd, Action::kEnd},
    {keycode::kLeft, Action::kLeft},
    {keycode::kRight, Action::kRight},
    {keycode::kCtrlLeft, Action::kWordLeft},
    {keycode::kCtrlRight, Action::kWordRight},
    {keycode::kCtrlEnd, Action::kDeleteToEnd},
    {keycode::kInsert, Action::kInsert},
    {keycode::kDelete, Action::kDelete},
}};

template <std::size_t N>
Action lookUp(const std::array<std::pair<std::uint8_t, Action>, N>& table, std::uint8_t code,
              Action otherwise) {
  for (const auto& [key, action] : table) {
    if (key == code) return action;
  }
  return otherwise;
}

bool isFunctionKey(std::uint8_t code) {
  return (code >= keycode::kF1 && code <= keycode::kF10) || code == keycode::kF11 ||
         code == keycode::kF12;
}

Action classify(std::string_view key) {
  if (key.size() == 1) {
    const auto byte = std::uint8_t(key[0]);
    // A lone 0 is only the first half of an extended key; without this test the lookup would type
    // it as a character.
    if (byte == 0) return Action::kRefuse;
    return lookUp(kControlBytes, byte, Action::kCharacter);
  }
  // This also refuses an empty key string.
  if (!isExtendedKey(key)) return Action::kRefuse;
  const auto code = std::uint8_t(key[1]);
  // F5 (63) is not in the table and is ignored silently, while Up (72) is refused.
  return lookUp(kExtendedKeys, code, isFunctionKey(code) ? Action::kIgnore : Action::kRefuse);
}

// Bytes above 127 count as separators, so an accented letter splits a word.
bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

EditOutcome LineEditor::feed(std::string_view key) {
  switch (classify(key)) {
    case Action::kCharacter:
      // Here enter types a byte into the text; the Enter key is the next case.
      return enter(key[0]);
    case Action::kEnter:
      return EditOutcome::kDone;
    case Action::kEraseAll:
      return eraseAll();
    case Action::kBackspace:
      return backspace();
    case Action::kDelete:
      return deleteUnder();
    case Action::kDeleteToEnd:
      return deleteToEnd();
    case Action::kHome:
      return moveTo(0);
    case Action::kEnd:
      return moveTo(text_.size());
    case Action::kLeft:
      return left();
    case Action::kRight:
      return right();
    case Action::kWordLeft:
      return moveTo(wordBefore());
    case Action::kWordRight:
      return moveTo(wordAfter());
    case Action::kTab:
      return tab();
    case Action::kInsert:
      return toggleInsert();
    case Action::kLabelRow:
      return EditOutcome::kToggleLabelRow;
    case Action::kBreak:
      return EditOutcome::kBreak;
    case Action::kIgnore:
      return EditOutcome::kIgnored;
    case Action::kRefuse:
      break;
  }
  return EditOutcome::kRefused;
}

EditOutcome LineEditor::enter(char byte) {
  // Overwriting inside the text keeps its length, so a full line can still be typed over. With
  // "abc" and the cursor at 1, X gives "aXc", or "aXbc" in insert mode.
  const bool grows = insertMode_ || cursor_ == text_.size();
  if (grows && text_.size() >= kMaxLength) return EditOutcome::kRefused;
  if (grows) {
    text_.insert(cursor_, 1, byte);
  } else {
    text_[cursor_] = byte;
  }
  ++cursor_;
  return EditOutcome::kEdited;
}

// A Tab whose blanks would make the text too long is refused as a whole.
EditOutcome LineEditor::tab() {
  // Tab stops count from the start of the text, not from the screen column, so a prompt does not
  // shift them. Cursor 3 needs 5 blanks to reach 8; cursor 8 needs 8 to reach 16.
  const std::size_t blanks = kTabWidth - cursor_ % kTabWidth;
  // Overwriting lengthens the text only where the blanks run past its end: 10 bytes with the
  // cursor at 3 stay 10, with the cursor at 8 they become 16.
  const std::size_t newLength =
      insertMode_ ? text_.size() + blanks : std::max(text_.size(), cursor_ + blanks);
  if (newLength > kMaxLength) return EditOutcome::kRefused;
  // The length was checked for all blanks together, so none of these calls is refused halfway.
  for (std::size_t i = 0; i < blanks; ++i)
    enter(' ');
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::eraseAll() {
  text_.clear();
  return moveTo(0);
}

// At the start of the text, Backspace takes the byte under the cursor.
EditOutcome LineEditor::backspace() {
  if (text_.empty()) return EditOutcome::kIgnored;
  // "abc" with the cursor at 3 becomes "ab" with the cursor at 2; with the cursor at 0 it becomes
  // "bc" and the cursor stays.
  if (cursor_ > 0) --cursor_;
  text_.erase(cursor_, 1);
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::deleteUnder() {
  // After the last byte there is nothing under the cursor to delete.
  if (cursor_ == text_.size()) return EditOutcome::kIgnored;
  text_.erase(cursor_, 1);
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::deleteToEnd() {
  // With the cursor at the end this removes nothing, and the call only ends insert mode.
  text_.erase(cursor_);
  return moveTo(cursor_);
}

// Every move also ends insert mode.
EditOutcome LineEditor::moveTo(std::size_t position) {
  cursor_ = position;
  insertMode_ = false;
  return EditOutcome::kEdited;
}

EditOutcome LineEditor::left() {
  return moveTo(cursor_ == 0 ? 0 : cursor_ - 1);
}

// Right at the end of the text adds a blank, which the length limit may refuse.
EditOutcome LineEditor::right() {
  if (cursor_ < text_.size()) return moveTo(cursor_ + 1);
  if (text_.size() >= kMaxLength) return EditOutcome::kRefused;
  // The blank is added before the move, so the cursor never points past the end of the text.
  text_.push_back(' ');
  return moveTo(cursor_ + 1);
}

EditOutcome LineEditor::toggleInsert() {
  insertMode_ = !insertMode_;
  return EditOutcome::kEdited;
}

// Skips separators to the left, then the word before them. In "ab, cd" the cursor goes from 6 to
// 4, then from 4 to 0.
std::size_t LineEditor::wordBefore() const {
  std::size_t position = cursor_;
  while (position > 0 && !isWordByte(text_[position - 1]))
    --position;
  while (position > 0 && isWordByte(text_[position - 1]))
    --position;
  return position;
}

// Skips the rest of the current word, then the separators, and so stops at the next word's first
// byte or at the end. In "ab, cd" the cursor goes from 0 to 4, then to 6.
std::size_t LineEditor::wordAfter() const {
  std::size_t position = cursor_;
  while (position < text_.size() && isWordByte(text_[position]))
    ++position;
  while (position < text_.size() && !isWordByte(text_[position]))
    ++position;
  return position;
}

}  // namespace morvanel
