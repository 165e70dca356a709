#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/raw_input_mode.h"
#include "platform/screen_renderer.h"
#include "platform/utf8.h"
#include "runtime/console/terminal_port.h"

namespace morvanel {

// The console's terminal on a POSIX host: the standard input and output, each either the
// user's terminal or redirected (decided once, at start, by isatty).
//
// - Keyboard: raw mode (RawInputMode) while the program runs; the terminal's key sequences
//   decoded into key strings (KeyDecoder).
// - Screen: drawn with escape sequences (ScreenRenderer) in place on the user's terminal, no
//   alternate screen. Changes are batched: a changed frame is written when the last write is
//   at least kDrawInterval old, and at once on present(); each write is one whole diff.
// - A window too small for the screen shows a notice instead (ScreenRenderer). Meanwhile the
//   keys are held: they wait unread, in order, and the key waits sleep until the window is
//   resized or a stop comes; they are given to the console once the screen is drawn whole
//   again.
// - Redirected streams: UTF-8 in and out, converted from and to code page 437. A redirected
//   output is written once kOutputBufferLimit bytes have gathered, at flushOutput, and before
//   each wait for the redirected input's next bytes, so that a script that answers what it
//   reads sees each question before the program waits for the answer. An output that cannot be
//   written (a full disk, a closed pipe, an I/O error) is written no more; the run goes on, and
//   outputError() tells the first error.
// - Stops: takeKey, awaitInput, pause, readInputByte, screenChanged and present throw
//   StopRequested once a stop signal came (see stop_signals.h); a terminal that has gone away
//   (EIO, EPIPE) asks for a stop by SIGHUP.
//
// restore(), also run by the destructor, gives everything back.
class PosixTerminal final : public TerminalPort {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDrawInterval{33};
  static constexpr std::chrono::milliseconds kIdleWait{50};
  static constexpr std::size_t kOutputBufferLimit = 64 * 1024;

  struct Options {
    int inputFd = 0;
    int outputFd = 1;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
  };

  PosixTerminal();
  explicit PosixTerminal(Options options);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Brings the screen up to date and gives the terminal back: colours reset, the cursor shown
  // at the print position, autowrap on, the keyboard's own settings; or writes out what is
  // left of a redirected output. Later calls do nothing.
  void restore();

  bool inputIsConsole() const override { return inputIsConsole_; }
  bool outputIsConsole() const override { return outputIsConsole_; }

  std::string takeKey() override;
  void discardTypeAhead() override;
  void awaitInput() override;
  void pause(std::chrono::milliseconds duration) override;
  std::optional<std::uint8_t> readInputByte() override;

  void screenChanged(const ScreenFrame& frame) override;
  void present(const ScreenFrame& frame) override;
  void beep() override;

  void writeOutput(std::string_view bytes) override;
  void flushOutput() override;

  // The errno of the first write to the redirected output that failed; 0 while none did.
  int outputError() const { return outputError_; }

 private:
  // Keyboard.
  void readWaitingKeys();
  bool keysHeld();
  std::chrono::milliseconds idleTimeout() const;
  void waitForInputOrWake(int timeoutMs);
  // While the keys are held: sleeps until a signal wakes it (a resize, a stop) or the terminal
  // hangs up, whatever is typed meanwhile.
  void waitForWakeOnly();
  void waitForWake(int timeoutMs, bool forInput);
  // Redirected input.
  void fillInput();
  // Screen.
  void keep(const ScreenFrame& frame);
  void followTerminalChanges();
  void draw();
  void writeToTerminal(std::string_view bytes);
  TerminalSize terminalSize() const;

  Options options_;
  bool inputIsConsole_;
  bool outputIsConsole_;
  RawInputMode rawMode_;
  KeyDecoder keys_;

  Utf8Decoder inputText_;
  std::string inputBytes_;  // decoded, not yet taken
  std::size_t inputTaken_ = 0;
  bool inputEnded_ = false;

  ScreenRenderer renderer_;
  std::optional<Screen> frameScreen_;  // the last frame the console gave
  int frameRow_ = 1;
  int frameColumn_ = 1;
  bool frameCursorVisible_ = false;
  bool frameDrawn_ = true;
  std::optional<Clock::time_point> lastDraw_;
  TerminalSize size_;
  bool keysHeld_ = false;  // the last drawing showed the notice, not the screen
  bool terminalGone_ = false;

  std::string output_;  // the redirected output's bytes, not yet written
  int outputError_ = 0;
  bool restored_ = false;
};

}  // namespace morvanel
