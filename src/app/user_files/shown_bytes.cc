/*
 * Turns raw bytes into readable text by splitting them at each byte that needs an escape. The
 * plain runs between go to a callback that decides their encoding, so the same loop serves both
 * code page 437 text and host paths.
 */
#include "app/user_files/shown_bytes.h"

#include <cstdint>

namespace morvanel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::uint8_t kDelete = 0x7F;

bool isEscaped(std::uint8_t byte, std::string_view alsoEscaped) {
  if (byte < 0x20 || byte == kDelete || byte == '\\') return true;
  for (const char escaped : alsoEscaped) {
    if (static_cast<std::uint8_t>(escaped) == byte) return true;
  }
  return false;
}

void appendEscape(std::string& out, std::uint8_t byte) {
  out += '\\';
  if (byte < 0x20 || byte == kDelete) {
    out += 'x';
    // The high four bits pick the first digit, the low four the second: 0x1B gives \x1B.
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

// Each run of bytes shown as they are goes to appendText in one piece.
void appendShownBytes(std::string& out, std::string_view bytes, AppendCp437Text appendText,
                      std::string_view alsoEscaped) {
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (!isEscaped(byte, alsoEscaped)) continue;
    // For "a", 0x0A, "b" this passes "a", then the escape follows and plainFrom becomes 2. Two
    // escaped bytes in a row pass an empty run.
    appendText(out, bytes.substr(plainFrom, i - plainFrom));
    appendEscape(out, byte);
    plainFrom = i + 1;
  }
  appendText(out, bytes.substr(plainFrom));
}

std::string shownHostPath(std::string_view path) {
  std::string shown;
  appendShownBytes(shown, path,
                   [](std::string& out, std::string_view bytes) { out.append(bytes); });
  return shown;
}

std::string quotedBytes(std::string_view bytes, AppendCp437Text appendText) {
  std::string quoted = "\"";
  appendShownBytes(quoted, bytes, appendText, "\"");
  return quoted + "\"";
}

}  // namespace morvanel
