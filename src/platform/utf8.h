#pragma once

#include <cstdint>
#include <string>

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

 private:
  bool continues(std::uint8_t byte) const;
  void start(std::uint8_t byte, std::string& out);
  void complete(std::string& out);
  void releaseHeld(std::string& out);

  std::uint8_t bytes_[4] = {};
  int length_ = 0;    // bytes of the sequence seen so far
  int expected_ = 0;  // its whole length
  char32_t character_ = 0;
};

}  // namespace morvanel
