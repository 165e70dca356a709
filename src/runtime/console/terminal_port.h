#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/screen.h"

namespace morvanel {

// What the console needs from the host's terminal and standard streams. The host layer
// implements it for the real terminal; tests implement it in memory. All text crossing this
// seam is in code page 437: the host converts to and from its own encoding.
class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // Whether the standard input is the keyboard and the standard output the screen, rather than
  // a file, a pipe or another device. Fixed for the whole run.
  virtual bool inputIsConsole() const = 0;
  virtual bool outputIsConsole() const = 0;

  // Keyboard (standard input is the console). The oldest waiting key as a key string (one byte,
  // or 0 and an extended code), or the empty string at once when none is waiting. Keys that
  // give no key string are dropped inside the host.
  virtual std::string takeKey() = 0;
  // Drops every key typed so far.
  virtual void discardTypeAhead() = 0;
  // Returns when input may be waiting or after a short time, without spinning a processor.
  virtual void awaitInput() = 0;
  // Returns once the given time has passed, taking no input, without spinning a processor; a
  // host that can be asked to stop ends the pause at once when it is.
  virtual void pause(std::chrono::milliseconds duration) = 0;

  // Redirected standard input: its next byte, or nothing when it is used up.
  virtual std::optional<std::uint8_t> readInputByte() = 0;

  // Screen (standard output is the console). The console calls screenChanged after each
  // operation that changed the screen or the cursor; the host may draw now or batch the change.
  // present brings the terminal up to date at once.
  virtual void screenChanged(const ScreenFrame& frame) = 0;
  virtual void present(const ScreenFrame& frame) = 0;
  virtual void beep() = 0;

  // Redirected standard output: bytes to append to it (line ends already as 13 10), and a flush
  // that hands everything written so far to the host.
  virtual void writeOutput(std::string_view bytes) = 0;
  virtual void flushOutput() = 0;
};

}  // namespace morvanel
