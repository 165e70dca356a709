#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace morvanel {

// Turns the bytes a terminal sends for its keys into the PC keyboard's key strings: one byte
// for a key with a character, the byte 0 and an extended code for the others (function and
// cursor keys with their Shift, Ctrl and Alt forms, Alt with a letter or a digit). It is fed
// bytes and the time they arrived, and does no input itself.
//
// The sequences understood are those of xterm and its followers, the VT220 and the Linux
// console, rxvt's modified keys among them; the table is in key_sequences.cc. An Esc not
// followed by the rest of a sequence within kEscapeWait is the Esc key. A sequence that names
// no PC key, or a combination the PC keyboard has no code for, gives nothing. Text arrives in
// UTF-8 and becomes bytes of code page 437 (see Utf8Decoder).
class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kEscapeWait{50};

  // The bytes of one read from the terminal, which arrived at `now`.
  void feed(std::string_view bytes, Clock::time_point now);
  // Settles a sequence left unfinished for kEscapeWait or longer before `now`.
  void advanceTo(Clock::time_point now);
  // When an unfinished sequence will be settled, if one is waiting.
  std::optional<Clock::time_point> deadline() const;

  bool hasKey() const { return !keys_.empty(); }
  // The oldest decoded key, or the empty string when none is waiting.
  std::string takeKey();
  // Drops every decoded key and every unfinished sequence.
  void clear();

 private:
  enum class Stage { kText, kEscape, kCsi, kSs3, kLinuxFunction };

  void feedByte(std::uint8_t byte, Clock::time_point now);
  void textByte(std::uint8_t byte, Clock::time_point now);
  void escapeByte(std::uint8_t byte, Clock::time_point now);
  void sequenceByte(std::uint8_t byte, Clock::time_point now);
  void linuxFunctionByte(std::uint8_t byte, Clock::time_point now);
  void abandonSequence(std::uint8_t byte, Clock::time_point now);
  void startEscape(Clock::time_point now);
  void settleUnfinished();
  void finishText();
  void pushByteKey(std::uint8_t byte);
  void pushExtended(std::optional<std::uint8_t> code);

  static constexpr std::size_t kLongestParameters = 16;

  Stage stage_ = Stage::kText;
  Clock::time_point pendingSince_{};
  std::string parameters_;    // the parameter bytes of a CSI or SS3 sequence
  bool unknownForm_ = false;  // intermediate bytes or overlong parameters: named no key
  Utf8Decoder utf8_;
  std::deque<std::string> keys_;
};

}  // namespace morvanel
