/*
 * Scripted keys leave from the front of a queue, while redirected input stays stored and is read
 * through an advancing position. Both ways of showing a frame end in take, which replaces the
 * previous one.
 */
#include "support/fake_terminal.h"

namespace morvanel::testing {

void FakeTerminal::typeKeys(std::initializer_list<std::string> keys) {
  for (const auto& key : keys)
    keys_.push_back(key);
}

void FakeTerminal::typeText(std::string_view text) {
  for (char c : text)
    keys_.push_back(std::string(1, c));
}

std::string FakeTerminal::takeKey() {
  // An empty string means that no key is waiting.
  if (keys_.empty()) return {};
  std::string key = keys_.front();
  keys_.pop_front();
  return key;
}

void FakeTerminal::discardTypeAhead() {
  ++discards_;
  keys_.clear();
  // Queued after the clear so that they survive this discard.
  for (const auto& key : keysAfterDiscard)
    keys_.push_back(key);
  keysAfterDiscard.clear();
}

std::optional<std::uint8_t> FakeTerminal::readInputByte() {
  if (inputPos_ >= input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[inputPos_++]);
}

void FakeTerminal::take(const ScreenFrame& frame) {
  shown_ = frame.screen;
  cursorRow_ = frame.cursorRow;
  cursorColumn_ = frame.cursorColumn;
  cursorVisible_ = frame.cursorVisible;
}

void FakeTerminal::awaitInput() {
  ++waits_;
  // The call is counted first: with a limit of 3, two calls return and the third throws.
  if (waitLimit > 0 && waits_ >= waitLimit) throw InputWaitLimit{};
}

void FakeTerminal::screenChanged(const ScreenFrame& frame) {
  ++changes_;
  take(frame);
}

void FakeTerminal::present(const ScreenFrame& frame) {
  ++presents_;
  take(frame);
}

std::string FakeTerminal::row(int row) const {
  std::string text;
  for (int column = 1; column <= Screen::kColumns; ++column)
    text += char(shown_.at(row, column));
  return text;
}

std::string FakeTerminal::rowTrimmed(int row) const {
  std::string text = this->row(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so everything is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace morvanel::testing
