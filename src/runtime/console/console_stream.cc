// The redirected standard output: bytes as they are, each line end as 13 10, and the stream's
// own column for the line-fit rule.
#include "runtime/console/console.h"

#include <algorithm>
#include <string_view>

namespace morvanel {
namespace {

constexpr int kTabWidth = 8;

// The bytes that streamByte does not simply append as one column.
bool isStreamControl(char c) {
  return c == 7 || c == 9 || c == 10 || c == 13;
}

}  // namespace

void Console::streamByte(std::uint8_t byte) {
  switch (byte) {
    case 10:
    case 13:
      streamLineEnd();
      return;
    case 7:  // a beep takes no column
      streamBuffer_.push_back(char(byte));
      return;
    case 9:
      streamBuffer_.push_back(char(byte));
      streamColumn_ = (streamColumn_ - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
      return;
    default:
      streamBuffer_.push_back(char(byte));
      ++streamColumn_;
  }
}

// Runs of bytes that take one column each go to the stream in one piece.
void Console::streamBytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto control =
        std::find_if(bytes.begin(), bytes.end(), [](char c) { return isStreamControl(c); });
    const auto plain = static_cast<std::size_t>(control - bytes.begin());
    streamBuffer_.append(bytes.substr(0, plain));
    streamColumn_ += static_cast<int>(plain);
    if (plain == bytes.size()) return;
    streamByte(std::uint8_t(bytes[plain]));
    bytes.remove_prefix(plain + 1);
  }
}

void Console::streamLineEnd() {
  streamBuffer_ += "\r\n";
  streamColumn_ = 1;
}

}  // namespace morvanel
