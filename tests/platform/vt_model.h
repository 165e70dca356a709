#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/screen.h"

namespace morvanel::testing {

// A strict model of a VT terminal that knows only the sequences the screen renderer may send:
// cursor moves, clearing, colours, cursor visibility, autowrap and BEL. Anything else, a move
// outside the terminal, or a glyph drawn while autowrap is on, is recorded as a fault. The
// text arrives as UTF-8.
class VtModel {
 public:
  VtModel(int rows, int columns, char32_t fill = U'x');

  void feed(std::string_view bytes);
  // The window made larger or smaller: what fits stays, new cells are blank.
  void resize(int rows, int columns);

  char32_t at(int row, int column) const { return cells_[index(row, column)].glyph; }
  const std::string& colourAt(int row, int column) const {
    return cells_[index(row, column)].colour;
  }
  // The row's glyphs as UTF-8.
  std::string rowText(int row) const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  bool autowrap() const { return autowrap_; }
  const std::string& colour() const { return colour_; }
  int beeps() const { return beeps_; }
  const std::vector<std::string>& faults() const { return faults_; }

  // Where the model differs from the screen's top left `rows` rows (glyphs or colours); empty
  // when it shows the screen.
  std::string differenceFrom(const Screen& screen, int rows) const;

 private:
  struct Cell {
    char32_t glyph;
    std::string colour;
  };

  std::size_t index(int row, int column) const {
    return std::size_t((row - 1) * columns_ + (column - 1));
  }
  void put(char32_t glyph);
  void controlSequence(std::string_view parameters, char final);
  std::size_t decodeUtf8(std::string_view bytes, std::size_t at, char32_t& glyph);

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = true;
  bool autowrap_ = true;
  std::string colour_ = "0";
  int beeps_ = 0;
  std::vector<std::string> faults_;
};

}  // namespace morvanel::testing
