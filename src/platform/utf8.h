#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvanel {

// Turns UTF-8 text entering the program, byte by byte, into code page 437 bytes. A character
// that code page 437 lacks is dropped; a byte that starts no valid UTF-8 sequence (a stray
// continuation byte, an overlong or cut-off sequence, a text in another encoding) is taken as
// it is, as the byte of the code page.
class Utf8Decoder {
 public:
  // Appends to `out` whatever this byte completes.
  void feed(std::uint8_t byte, std::string& out);
  // The input has ended, or paused for good: the bytes of an unfinished sequence are taken as
  // they are.
  void finish(std::string& out);
  bool midSequence() const { return length_ != 0; }
  // Whether a character that code page 437 lacks has been dropped so far.
  bool droppedACharacter() const { return dropped_; }

 private:
  bool continues(std::uint8_t byte) const;
  void start(std::uint8_t byte, std::string& out);
  void complete(std::string& out);
  void releaseHeld(std::string& out);

  std::uint8_t bytes_[4] = {};
  int length_ = 0;    // bytes of the sequence seen so far
  int expected_ = 0;  // its whole length
  char32_t character_ = 0;
  bool dropped_ = false;
};

// A whole text entering the program at once (a word of the command line), turned into code page
// 437 as Utf8Decoder turns the keyboard's text; nothing when it holds a character that code page
// 437 lacks, which the decoder would drop.
std::optional<std::string> cp437FromUtf8(std::string_view text);

}  // namespace morvanel
