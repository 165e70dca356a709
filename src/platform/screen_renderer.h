#pragma once

#include <optional>
#include <string>

#include "runtime/console/screen.h"

namespace morvanel {

// The size of the user's terminal in character cells.
struct TerminalSize {
  int rows;
  int columns;
  bool operator==(const TerminalSize&) const = default;
};

// Turns the console's frames into the escape sequences that draw them on a terminal of the
// VT100 family, with the glyphs of code page 437 as UTF-8. It writes nothing itself: each call
// returns the bytes to write, and it remembers what those bytes put on the terminal so that
// the next frame costs only its changes.
//
// Sequences used:
//   ESC [ ? 7 l / h     autowrap off while the program runs (a glyph in the last cell of the
//                       last row must not scroll the terminal), back on at the end
//   ESC [ ? 25 l / h    hide and show the cursor (its shape is never touched)
//   ESC [ 0;37;40 m     light grey on black; ESC [ 0 m at the end
//   ESC [ row;col H     move the cursor
//   ESC [ 2 J           clear the terminal, before a full redraw
//
// The 80 x 25 screen stands at the terminal's top left. A terminal of 24 rows shows rows 1 to 24
// and leaves out the bottom row; one narrower than 80 columns or shorter than 24 rows shows a
// request to make it larger instead, and the screen is drawn whole once it is large enough.
class ScreenRenderer {
 public:
  static constexpr int kFewestRows = 24;
  static constexpr int kFewestColumns = Screen::kColumns;

  // Whether a terminal of this size shows the screen rather than the notice.
  static bool fits(TerminalSize size) {
    return size.rows >= kFewestRows && size.columns >= kFewestColumns;
  }

  // The bytes that bring the terminal from what was drawn last to this frame. The first frame,
  // and the first after forgetDrawn, clears the terminal and draws every cell.
  std::string render(const ScreenFrame& frame, TerminalSize size);
  // The terminal's content is no longer known (it was resized, or another program drew on it).
  void forgetDrawn();
  // The bytes that give the terminal back: colours reset, the cursor shown at the given
  // position (column 81 on column 80), autowrap on. Empty if nothing was ever drawn.
  std::string finish(int cursorRow, int cursorColumn, TerminalSize size);

 private:
  struct Cursor {
    int row;
    int column;
    bool operator==(const Cursor&) const = default;
  };

  std::string tooSmallNotice(TerminalSize size);
  void drawCells(const Screen& screen, int rows, std::string& body);
  void drawRun(const Screen& screen, int row, int first, int last, std::string& body);
  void moveTo(Cursor target, std::string& out);
  void placeCursor(const ScreenFrame& frame, int rows, std::string& out);

  std::optional<Screen> drawn_;  // what the terminal shows, when known
  bool started_ = false;         // autowrap is off and the cursor may be hidden
  bool cursorShown_ = true;      // as the user's terminal had it at start
  bool noticeShown_ = false;
  std::optional<Cursor> terminalCursor_;  // where the terminal's cursor stands, when known
};

}  // namespace morvanel
