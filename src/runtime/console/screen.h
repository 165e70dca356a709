#pragma once

#include <array>
#include <cstdint>

namespace morvanel {

// The 80 x 25 text screen as a plain value: one byte of code page 437 per cell, rows and columns
// counted from 1. Every cell is drawn light grey on black, so no attribute is kept.
struct Screen {
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr std::uint8_t kBlank = ' ';

  std::array<std::uint8_t, kRows * kColumns> cells;

  Screen() { cells.fill(kBlank); }

  std::uint8_t& at(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  std::uint8_t at(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  bool operator==(const Screen&) const = default;
};

// What the terminal is to show: the screen and where the cursor stands. The cursor column may
// be 81 (past the last column); a terminal shows it on column 80.
struct ScreenFrame {
  const Screen& screen;
  int cursorRow;
  int cursorColumn;
  bool cursorVisible;
};

}  // namespace morvanel
