#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/terminal_port.h"

namespace morvanel::testing {

// An in-memory terminal for the tests and the fuzz targets: keys and redirected input are
// scripted, the screen the console last showed and every byte of redirected output are kept
// for the caller to inspect.
class FakeTerminal : public TerminalPort {
 public:
  FakeTerminal() = default;
  FakeTerminal(bool inputIsConsole, bool outputIsConsole)
      : inputIsConsole_(inputIsConsole), outputIsConsole_(outputIsConsole) {}

  // Keys for takeKey, each a key string ("a", "\r", std::string("\0\x3b", 2) for F1).
  void typeKeys(std::initializer_list<std::string> keys);
  void typeKey(std::string key) { keys_.push_back(std::move(key)); }
  void typeText(std::string_view text);  // one key per byte
  // Bytes of a redirected standard input.
  void feedInput(std::string_view bytes) { input_.append(bytes); }

  bool inputIsConsole() const override { return inputIsConsole_; }
  bool outputIsConsole() const override { return outputIsConsole_; }
  std::string takeKey() override;
  void discardTypeAhead() override;
  void awaitInput() override;
  // The clock stands still but for pauses, which advance it.
  void pause(std::chrono::milliseconds duration) override { now_ += duration; }
  std::optional<std::uint8_t> readInputByte() override;
  void screenChanged(const ScreenFrame& frame) override;
  void present(const ScreenFrame& frame) override;
  void beep() override { ++beeps_; }
  void writeOutput(std::string_view bytes) override { output_.append(bytes); }
  void flushOutput() override { ++flushes_; }

  // The screen as last handed over (changed or presented), and its rows as text.
  const Screen& shown() const { return shown_; }
  std::string row(int row) const;         // the 80 cells of a row
  std::string rowTrimmed(int row) const;  // without trailing blanks
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  int beeps() const { return beeps_; }
  int waits() const { return waits_; }
  int presents() const { return presents_; }
  int changes() const { return changes_; }  // calls of screenChanged
  int flushes() const { return flushes_; }
  int discards() const { return discards_; }
  const std::string& output() const { return output_; }
  std::chrono::milliseconds now() const { return now_; }
  std::size_t keysLeft() const { return keys_.size(); }

  // Keys typed right after the next discardTypeAhead (e.g. a key pressed after the closing
  // pause). They move into the type-ahead at that discard. Empty by default.
  std::vector<std::string> keysAfterDiscard;

  // When above 0: awaitInput throws InputWaitLimit once it has been called this often, so that
  // a test whose keys run out ends instead of waiting for ever.
  int waitLimit = 0;
  struct InputWaitLimit {};

 private:
  void take(const ScreenFrame& frame);

  bool inputIsConsole_ = true;
  bool outputIsConsole_ = true;
  std::deque<std::string> keys_;
  std::string input_;
  std::size_t inputPos_ = 0;
  Screen shown_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = false;
  int beeps_ = 0;
  int waits_ = 0;
  int presents_ = 0;
  int discards_ = 0;
  int changes_ = 0;
  int flushes_ = 0;
  std::string output_;
  std::chrono::milliseconds now_{0};
};

// A key string of the extended kind: 0 and the code.
inline std::string extendedKey(std::uint8_t code) {
  return std::string{'\0', char(code)};
}

}  // namespace morvanel::testing
