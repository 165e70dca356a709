// The redirected standard output: bytes as they are, each line end as 13 10, and the stream's
// own column for the line-fit rule.
#include "runtime/console/console.h"

namespace morvanel {
namespace {

constexpr int kTabWidth = 8;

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

void Console::streamLineEnd() {
  streamBuffer_ += "\r\n";
  streamColumn_ = 1;
}

}  // namespace morvanel
