#include "app/user_files/shown_bytes.h"

#include <cstdint>

namespace morvanel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::uint8_t kDelete = 0x7F;

std::string escapeOf(std::uint8_t byte, std::string_view alsoEscaped) {
  if (byte == '\\' || alsoEscaped.find(static_cast<char>(byte)) != std::string_view::npos) {
    return std::string{'\\', static_cast<char>(byte)};
  }
  if (byte < 0x20 || byte == kDelete)
    return {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
  return {};
}

}  // namespace

void appendShownBytes(std::string& out, std::string_view bytes, AppendCp437Text appendText,
                      std::string_view alsoEscaped) {
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string escape = escapeOf(static_cast<std::uint8_t>(bytes[i]), alsoEscaped);
    if (escape.empty()) continue;
    appendText(out, bytes.substr(plainFrom, i - plainFrom));
    out += escape;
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
