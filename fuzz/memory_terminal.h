#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/screen.h"
#include "runtime/console/terminal_port.h"

namespace morvanel::fuzzing {

// A terminal in memory for the fuzz targets: keys or redirected input given up front, the last
// screen and every byte of redirected output kept. When the keys run out a wait for input
// throws KeysRanOut, so that a target never waits for ever.
class MemoryTerminal : public TerminalPort {
 public:
  struct KeysRanOut {};

  MemoryTerminal(bool inputIsConsole, bool outputIsConsole)
      : inputIsConsole_(inputIsConsole), outputIsConsole_(outputIsConsole) {}

  void addKey(std::string key) { keys_.push_back(std::move(key)); }
  void feedInput(std::string_view bytes) { input_.append(bytes); }

  bool inputIsConsole() const override { return inputIsConsole_; }
  bool outputIsConsole() const override { return outputIsConsole_; }
  std::string takeKey() override;
  void discardTypeAhead() override { keys_.clear(); }
  void awaitInput() override;
  // The clock stands still but for pauses, which advance it.
  void pause(std::chrono::milliseconds duration) override { now_ += duration; }
  std::optional<std::uint8_t> readInputByte() override;
  void screenChanged(const ScreenFrame& frame) override { take(frame); }
  void present(const ScreenFrame& frame) override { take(frame); }
  void beep() override {}
  void writeOutput(std::string_view bytes) override { output_.append(bytes); }
  void flushOutput() override {}

  const Screen& shown() const { return shown_; }
  // Row `row` (from 1) as 80 bytes.
  std::string row(int row) const;
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  const std::string& output() const { return output_; }
  std::chrono::milliseconds now() const { return now_; }
  std::size_t keysLeft() const { return keys_.size(); }

 private:
  void take(const ScreenFrame& frame);

  bool inputIsConsole_;
  bool outputIsConsole_;
  std::deque<std::string> keys_;
  std::string input_;
  std::size_t inputPosition_ = 0;
  Screen shown_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::string output_;
  std::chrono::milliseconds now_{0};
};

// Stops the fuzzer with a message when an invariant does not hold; the input is then saved.
[[noreturn]] void invariantBroken(const char* what);
inline void check(bool holds, const char* what) {
  if (!holds) invariantBroken(what);
}

}  // namespace morvanel::fuzzing
