/*
 * Plays a byte stream onto a grid of cells, so that a test can ask what a terminal would show.
 * feed splits the bytes into BEL, control sequences and UTF-8 glyphs, and put and controlSequence
 * apply them using a shared cursor and colour. Unknown sequences and forbidden drawing go into a
 * list of faults that only grows, so callers have to look at it after feeding.
 */
#include "platform/vt_model.h"

#include <algorithm>

#include "platform/codepage437.h"

namespace morvanel::testing {

VtModel::VtModel(int rows, int columns, char32_t fill)
    : rows_(rows), columns_(columns), cells_(std::size_t(rows * columns), Cell{fill, "0"}) {}

void VtModel::feed(std::string_view bytes) {
  // Nothing is carried over between calls: a sequence split across two feeds is a fault, and the
  // rest of the bytes are dropped.
  std::size_t at = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c == '\a') {
      ++beeps_;
      ++at;
    } else if (c == '\x1b') {
      if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
        faults_.push_back("Esc without [");
        return;
      }
      std::size_t end = at + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
        ++end;
      if (end >= bytes.size()) {
        faults_.push_back("unfinished control sequence");
        return;
      }
      // For Esc [6;50H the parameters are "6;50" and the final byte is 'H'.
      controlSequence(bytes.substr(at + 2, end - at - 2), bytes[end]);
      at = end + 1;
    } else if (std::uint8_t(c) < 0x20 || c == 0x7F) {
      // The test above casts to uint8_t because UTF-8 bytes are negative where char is signed and
      // would otherwise count as control bytes.
      faults_.push_back("control byte " + std::to_string(int(std::uint8_t(c))));
      ++at;
    } else {
      char32_t glyph = 0;
      at = decodeUtf8(bytes, at, glyph);
      put(glyph);
    }
  }
}

void VtModel::resize(int rows, int columns) {
  std::vector<Cell> cells(std::size_t(rows * columns), Cell{U' ', "0"});
  for (int row = 1; row <= std::min(rows, rows_); ++row) {
    for (int column = 1; column <= std::min(columns, columns_); ++column) {
      cells[std::size_t((row - 1) * columns + (column - 1))] = cells_[index(row, column)];
    }
  }
  // index() relies on the old columns_ during the copy, so the members change only afterwards.
  cells_ = std::move(cells);
  rows_ = rows;
  columns_ = columns;
  cursorRow_ = std::min(cursorRow_, rows);
  cursorColumn_ = std::min(cursorColumn_, columns);
}

std::string VtModel::rowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column)
    appendUtf8(text, at(row, column));
  return text;
}

std::string VtModel::differenceFrom(const Screen& screen, int rows) const {
  for (int row = 1; row <= rows; ++row) {
    // at() has no bounds check, so the model needs at least 80 columns and `rows` rows. Cells
    // beyond them are not compared.
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const std::string where = "row " + std::to_string(row) + " column " + std::to_string(column);
      if (at(row, column) != cp437Glyph(screen.at(row, column))) {
        return where + ": glyph U+" + std::to_string(unsigned(at(row, column))) + ", byte " +
               std::to_string(int(screen.at(row, column)));
      }
      // Colours are compared as the literal parameter text, so the same colours written in another
      // way count as a difference.
      if (colourAt(row, column) != "0;37;40") return where + ": colour " + colourAt(row, column);
    }
  }
  return {};
}

void VtModel::put(char32_t glyph) {
  if (autowrap_) faults_.push_back("glyph drawn with autowrap on");
  cells_[index(cursorRow_, cursorColumn_)] = Cell{glyph, colour_};
  // In the last column the cursor stays put, as on a terminal without autowrap, and the next glyph
  // overwrites this one.
  if (cursorColumn_ < columns_) ++cursorColumn_;
}

void VtModel::controlSequence(std::string_view parameters, char final) {
  if (final == 'H') {
    int row = 1;
    int column = 1;
    if (!parameters.empty()) {
      const auto semicolon = parameters.find(';');
      row = std::stoi(std::string(parameters.substr(0, semicolon)));
      column = std::stoi(std::string(parameters.substr(semicolon + 1)));
    }
    // A refused move leaves the cursor where it was.
    if (row < 1 || row > rows_ || column < 1 || column > columns_) {
      faults_.push_back("move outside the terminal: " + std::string(parameters));
      return;
    }
    cursorRow_ = row;
    cursorColumn_ = column;
  } else if (final == 'J' && parameters == "2") {
    // Cleared cells take the current colour, so the colour has to be set before clearing; the
    // cursor does not move.
    for (Cell& cell : cells_)
      cell = Cell{U' ', colour_};
  } else if (final == 'm') {
    colour_ = std::string(parameters);
  } else if ((final == 'h' || final == 'l') && parameters == "?25") {
    cursorVisible_ = final == 'h';
  } else if ((final == 'h' || final == 'l') && parameters == "?7") {
    autowrap_ = final == 'h';
  } else {
    faults_.push_back("unknown sequence " + std::string(parameters) + final);
  }
}

std::size_t VtModel::decodeUtf8(std::string_view bytes, std::size_t at, char32_t& glyph) {
  const auto lead = std::uint8_t(bytes[at]);
  const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The mask keeps the lead byte's payload bits. For E2 96 88 the length is 3 and the mask 0x0F,
  // giving 2, then 0x96, then 0x2588.
  glyph = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (at + std::size_t(i) >= bytes.size()) {
      faults_.push_back("cut-off UTF-8");
      // Returning the full size ends the loop in feed.
      return bytes.size();
    }
    glyph = (glyph << 6) | (std::uint8_t(bytes[at + std::size_t(i)]) & 0x3F);
  }
  return at + std::size_t(length);
}

}  // namespace morvanel::testing
