#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/vterm_screen.h"
#include "support/pty_child.h"

namespace morvanel::e2e {

// How a program ended: its exit code, or the signal that killed it.
struct ExitStatus {
  int code = -1;
  int signal = 0;
  static ExitStatus exited(int code) { return {code, 0}; }
  bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// Generous: waits end as soon as their condition holds; the deadline only stops a hung run.
inline constexpr std::chrono::milliseconds kDeadline{10000};

// A program started on a fresh pseudo-terminal of 80 x 25 (TERM=xterm-256color, LANG=C.UTF-8),
// its output fed to a terminal emulator. The session keeps the terminal's slave side open, so
// the terminal outlives the program and its settings can be read after the end.
class PtySession {
 public:
  // The terminal as the program finds it.
  struct Terminal {
    // The size it gives when asked (the emulator keeps its 80 x 25 cells); 0 is what a line
    // that was never told its size gives.
    int rows = morvanel::testing::kTerminalRows;
    int columns = morvanel::testing::kTerminalColumns;
    // Whether it is the program's controlling terminal, as on a login. When not, its hang-up
    // sends the program no signal: the program's reads only return nothing.
    bool controlling = true;
  };
  struct Options {
    std::filesystem::path workingDirectory = ".";
    std::vector<std::string> arguments;
    // Keys typed before the program starts, as on a terminal where the user typed ahead; they
    // pass through the terminal's line discipline in its initial settings.
    std::string typeAhead;
    Terminal terminal;
  };

  PtySession(const std::string& program, const Options& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Bytes typed at the terminal's keyboard.
  void send(std::string_view bytes);
  // A signal sent to the program, as a window manager or a hang-up would.
  void signal(int signalNumber);
  // Gives the terminal a new size, as a user resizing the window: the program gets SIGWINCH.
  // The emulator keeps its 80 x 25 cells.
  void resize(int rows, int columns);
  // Closes the terminal's user side, as a closed terminal window or a dropped line: the
  // program's side hangs up. No output is read after it.
  void hangUp();
  // Blanks the terminal's screen behind the program's back, as a terminal that lost its
  // contents; only a program that draws again restores it.
  void wipeTerminal();

  // Reads the program's output until the condition holds on the screen, the program has ended
  // and its output is drained, or the deadline passes. Returns whether the condition held.
  bool waitUntil(const std::function<bool(const VtermScreen&)>& condition,
                 std::chrono::milliseconds deadline = kDeadline);
  bool waitForRow(int row, const std::string& trimmedText,
                  std::chrono::milliseconds deadline = kDeadline);

  // Waits for the program to end, reading its output meanwhile; nothing if the deadline passed.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds deadline = kDeadline);
  bool running();
  pid_t pid() const { return child_; }

  const VtermScreen& screen() const { return screen_; }
  // Every byte the program wrote to the terminal so far.
  const std::string& transcript() const { return transcript_; }

  // The terminal's settings when the session began, before the program started, and now.
  const termios& initialSettings() const { return initialSettings_; }
  termios currentSettings() const;

 private:
  void start(const std::string& program, const Options& options);
  // Reads whatever output arrives within `timeout`; returns whether any did.
  bool readOutput(std::chrono::milliseconds timeout);
  void drainOutput();
  // Waits up to `timeout` for the program's end, reading nothing.
  void awaitEnd(std::chrono::milliseconds timeout);
  void reap(bool wait);

  VtermScreen screen_;
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  std::optional<ExitStatus> exit_;
  termios initialSettings_{};
  std::string transcript_;
};

// The differences between two terminal settings in words; empty when they are the same.
std::string settingsDifference(const termios& before, const termios& after);

}  // namespace morvanel::e2e
