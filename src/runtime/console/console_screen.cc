// The screen model: the print position, the scrolling window and the bottom row.
#include <algorithm>
#include <string>

#include "runtime/console/console.h"

namespace morvanel {
namespace {

constexpr int kWindowRows = 24;  // rows 1 to 24 scroll; row 25 never does
constexpr int kBottomRow = Screen::kRows;
// Where the print position stands after a byte in column 80. The move to the next row waits for
// the next drawn byte, so a text that fills the row and is followed by a line end moves down one
// row, not two.
constexpr int kPastLastColumn = Screen::kColumns + 1;
constexpr int kTabWidth = 8;
constexpr int kLabelWidth = 8;
constexpr int kLabelCount = 10;

constexpr std::uint8_t kBeep = 7;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kHome = 11;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kRight = 28;
constexpr std::uint8_t kLeft = 29;
constexpr std::uint8_t kUp = 30;
constexpr std::uint8_t kDown = 31;

}  // namespace

void Console::putByte(std::uint8_t byte) {
  switch (byte) {
    case kBeep:
      port_.beep();
      return;
    case kTab:
      tabOnScreen();
      return;
    case kLineFeed:
    case kCarriageReturn:
      // Either byte ends a line by itself, so the pair 13 10 moves down two rows.
      screenLineEnd();
      return;
    case kHome:
      row_ = 1;
      column_ = 1;
      return;
    case kFormFeed:
      blankScreen();
      return;
    case kRight:
    case kLeft:
    case kUp:
    case kDown:
      moveWithinWindow(byte);
      return;
    default:
      drawByte(byte);
  }
}

void Console::drawByte(std::uint8_t byte) {
  if (column_ == kPastLastColumn) screenLineEnd();
  screen_.at(row_, column_) = byte;
  ++column_;
}

void Console::screenLineEnd() {
  column_ = 1;
  // From row 24 or 25 the window scrolls and the position lands on row 24; what stands on row 25
  // is kept.
  if (row_ >= kWindowRows) {
    scrollWindow();
    row_ = kWindowRows;
  } else {
    ++row_;
  }
}

void Console::scrollWindow() {
  auto& cells = screen_.cells;
  const auto windowEnd = cells.begin() + kWindowRows * Screen::kColumns;
  // Rows 2 to 24 move up by one. The ranges overlap, which a forward copy allows because the
  // destination starts before the source.
  std::copy(cells.begin() + Screen::kColumns, windowEnd, cells.begin());
  blankRow(kWindowRows);
}

void Console::tabOnScreen() {
  // At least one blank is drawn: column 1 leads to 9, and column 9 to 17. From column 81 the first
  // blank wraps, and the Tab stops at column 9 of the next row.
  do {
    drawByte(Screen::kBlank);
  } while ((column_ - 1) % kTabWidth != 0);
}

// The moves stop at the window's edges; from the bottom row, up goes to row 24.
void Console::moveWithinWindow(std::uint8_t control) {
  switch (control) {
    case kRight:
      if (column_ < Screen::kColumns) ++column_;
      break;
    case kLeft:
      if (column_ > 1) --column_;
      break;
    case kUp:
      if (row_ > 1) row_ = std::min(row_ - 1, kWindowRows);
      break;
    case kDown:
      if (row_ < kWindowRows) ++row_;
      break;
  }
}

void Console::blankScreen() {
  screen_.cells.fill(Screen::kBlank);
  // The fill has blanked row 25 as well, so the labels are drawn again.
  if (functionKeyRowShown_) drawLabelRow();
  row_ = 1;
  column_ = 1;
}

void Console::blankRow(int row) {
  const auto start = screen_.cells.begin() + (row - 1) * Screen::kColumns;
  std::fill(start, start + Screen::kColumns, Screen::kBlank);
}

void Console::drawLabelRow() {
  blankRow(kBottomRow);
  for (int key = 1; key <= kLabelCount; ++key) {
    const std::string number = std::to_string(key);
    // Labels start 8 columns apart: key 1 at column 1, key 10 at column 73.
    const int column = (key - 1) * kLabelWidth + 1;
    std::copy(number.begin(), number.end(), &screen_.at(kBottomRow, column));
  }
}

void Console::setLabelRowShown(bool shown) {
  functionKeyRowShown_ = shown;
  if (shown) {
    drawLabelRow();
  } else {
    // Whatever stood on the row before the labels is not brought back.
    blankRow(kBottomRow);
  }
}

}  // namespace morvanel
