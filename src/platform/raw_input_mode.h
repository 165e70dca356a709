#pragma once

#include <termios.h>

#include <optional>

namespace morvanel {

// The keyboard's raw mode on a terminal: every key arrives at once as its bytes, unechoed and
// uninterpreted, so that Ctrl-C is the byte 3, Enter the byte 13, and Ctrl-O, -Q, -S, -V, -Z
// and Ctrl-\ arrive as well. A read never waits (VMIN and VTIME 0). The settings are changed
// and put back with TCSANOW: nothing typed ahead is flushed.
class RawInputMode {
 public:
  // Saves the terminal's settings and switches to raw mode; does nothing if `fd` is no
  // terminal or its settings cannot be read.
  explicit RawInputMode(int fd);
  ~RawInputMode() { restore(); }
  RawInputMode(const RawInputMode&) = delete;
  RawInputMode& operator=(const RawInputMode&) = delete;

  bool active() const { return active_; }
  // Switches to raw mode again, e.g. after the shell had the terminal while the program was
  // stopped.
  void reapply();
  // Puts the saved settings back; later calls do nothing.
  void restore();

  // The raw form of a terminal's settings.
  static termios rawFrom(const termios& settings);

 private:
  int fd_;
  std::optional<termios> saved_;
  bool active_ = false;
};

}  // namespace morvanel
