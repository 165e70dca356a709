#include "platform/utf8.h"

#include "platform/codepage437.h"

namespace morvanel {
namespace {

// The length of the sequence a lead byte starts; 0 for a byte that starts none.
int sequenceLength(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

bool isContinuation(std::uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

void Utf8Decoder::feed(std::uint8_t byte, std::string& out) {
  if (length_ == 0) {
    start(byte, out);
    return;
  }
  if (!continues(byte)) {
    releaseHeld(out);
    feed(byte, out);
    return;
  }
  bytes_[length_++] = byte;
  character_ = (character_ << 6) | (byte & 0x3F);
  if (length_ == expected_) complete(out);
}

void Utf8Decoder::finish(std::string& out) {
  while (length_ != 0)
    releaseHeld(out);
}

// The held lead byte started no valid sequence: it stands for itself, and the bytes after it
// are read afresh.
void Utf8Decoder::releaseHeld(std::string& out) {
  const std::uint8_t held[4] = {bytes_[0], bytes_[1], bytes_[2], bytes_[3]};
  const int heldLength = length_;
  length_ = 0;
  out += char(held[0]);
  for (int i = 1; i < heldLength; ++i)
    feed(held[i], out);
}

// The second byte of a sequence has a narrower range after some lead bytes: it rules out the
// overlong forms, the surrogates and the characters beyond U+10FFFF.
bool Utf8Decoder::continues(std::uint8_t byte) const {
  if (!isContinuation(byte)) return false;
  if (length_ != 1) return true;
  switch (bytes_[0]) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte <= 0x8F;
    default:
      return true;
  }
}

void Utf8Decoder::start(std::uint8_t byte, std::string& out) {
  expected_ = sequenceLength(byte);
  if (expected_ == 0) {
    out += char(byte);
    return;
  }
  bytes_[0] = byte;
  length_ = 1;
  character_ = byte & (0x7F >> expected_);
}

void Utf8Decoder::complete(std::string& out) {
  length_ = 0;
  if (const auto byte = cp437FromUnicode(character_)) {
    out += char(*byte);
  } else {
    dropped_ = true;
  }
}

std::optional<std::string> cp437FromUtf8(std::string_view text) {
  Utf8Decoder decoder;
  std::string bytes;
  for (const char c : text)
    decoder.feed(std::uint8_t(c), bytes);
  decoder.finish(bytes);
  if (decoder.droppedACharacter()) return std::nullopt;
  return bytes;
}

}  // namespace morvanel
