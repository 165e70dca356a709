/*
 * Keys and redirected input wait in separate queues, and each new frame replaces the last.
 */
#include "memory_terminal.h"

#include <cstdio>
#include <cstdlib>

namespace morvanel::fuzzing {

std::string MemoryTerminal::takeKey() {
  // Without a key this returns an empty string; only awaitInput throws.
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void MemoryTerminal::awaitInput() {
  if (keys_.empty()) throw KeysRanOut{};
}

std::optional<std::uint8_t> MemoryTerminal::readInputByte() {
  // Bytes already read stay in input_, so input fed after the end is read next.
  if (inputPosition_ >= input_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(input_[inputPosition_++]);
}

std::string MemoryTerminal::row(int row) const {
  std::string text;
  for (int column = 1; column <= Screen::kColumns; ++column)
    text += char(shown_.at(row, column));
  return text;
}

void MemoryTerminal::take(const ScreenFrame& frame) {
  shown_ = frame.screen;
  cursorRow_ = frame.cursorRow;
  cursorColumn_ = frame.cursorColumn;
}

void invariantBroken(const char* what) {
  // Unbuffered stderr gets the message out before abort, which need not flush streams.
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace morvanel::fuzzing
