/*
 * Builds, as strings, the escape sequences that take a terminal from its remembered state to the
 * next frame. A render either gives the notice or goes through drawCells and drawRun for the
 * changed cells, and places the cursor last because drawing moves it. The steps share a record of
 * the drawn cells, the cursor's place and its visibility, so the returned bytes must reach the
 * terminal whole and in order. After forgetDrawn, the next render that fits starts from a clear.
 */
#include "platform/screen_renderer.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/codepage437.h"

namespace morvanel {
namespace {

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kLightGreyOnBlack = "\x1b[0;37;40m";
constexpr std::string_view kResetColours = "\x1b[0m";
constexpr std::string_view kClearTerminal = "\x1b[2J";

// Unchanged cells between two changed ones that are cheaper to draw again than to move over.
constexpr int kLongestGapRedrawn = 6;

constexpr std::string_view kNotice =
    "This window is too small: please make it at least 80 columns wide and 24 rows high.";

std::string cursorMove(int row, int column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// The notice's words in lines of at most `width` columns.
std::vector<std::string> wrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::istringstream words{std::string(text)};
  std::string word;
  std::string line;
  while (words >> word) {
    // The 1 is the joining space. A word is never split: one longer than the width gets a line of
    // its own.
    if (!line.empty() && int(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string ScreenRenderer::render(const ScreenFrame& frame, TerminalSize size) {
  std::string out;
  if (!started_) {
    out += kAutowrapOff;
    started_ = true;
  }
  // The notice is given once; further frames add nothing until the window fits or forgetDrawn
  // runs.
  if (!fits(size)) return noticeShown_ ? std::string{} : out + tooSmallNotice(size);
  noticeShown_ = false;

  // With 24 terminal rows, row 25 is neither compared nor drawn, yet drawn_ records it as shown. A
  // change of size therefore needs forgetDrawn first, or a stale row 25 would be skipped.
  const int rows = std::min(Screen::kRows, size.rows);
  std::string body;
  drawCells(frame.screen, rows, body);
  if (!body.empty() && cursorShown_) {
    out += kHideCursor;  // the cursor would flicker over the cells being drawn
    cursorShown_ = false;
  }
  out += body;
  placeCursor(frame, rows, out);
  return out;
}

void ScreenRenderer::forgetDrawn() {
  drawn_.reset();
  terminalCursor_.reset();
  noticeShown_ = false;
}

std::string ScreenRenderer::finish(int cursorRow, int cursorColumn, TerminalSize size) {
  if (!started_) return {};
  started_ = false;
  std::string out{kResetColours};
  // std::clamp needs an upper bound not below its lower one, so both bounds stay at least 1 even
  // for a size of 0.
  const int lastRow = std::max(1, std::min(Screen::kRows, size.rows));
  const int lastColumn = std::max(1, std::min(Screen::kColumns, size.columns));
  out += cursorMove(std::clamp(cursorRow, 1, lastRow), std::clamp(cursorColumn, 1, lastColumn));
  out += kShowCursor;
  out += kAutowrapOn;
  cursorShown_ = true;
  return out;
}

std::string ScreenRenderer::tooSmallNotice(TerminalSize size) {
  forgetDrawn();
  // Set after forgetDrawn, which resets it.
  noticeShown_ = true;
  std::string out;
  if (cursorShown_) out += kHideCursor;
  cursorShown_ = false;
  out += kResetColours;
  out += "\x1b[H";
  out += kClearTerminal;
  int row = 1;
  for (const std::string& line : wrapWords(kNotice, std::max(1, size.columns))) {
    out += cursorMove(row++, 1) + line;
  }
  return out;
}

// Every row that differs from what the terminal shows, in runs of changed cells; the whole
// screen after a clear when nothing is known of the terminal.
void ScreenRenderer::drawCells(const Screen& screen, int rows, std::string& body) {
  if (!drawn_) {
    // The colours go before the clear, because many terminals fill cleared cells with the current
    // background.
    body += kLightGreyOnBlack;
    body += "\x1b[H";
    body += kClearTerminal;
    terminalCursor_ = Cursor{1, 1};
    for (int row = 1; row <= rows; ++row)
      drawRun(screen, row, 1, Screen::kColumns, body);
    drawn_ = screen;
    return;
  }
  // The colours are added on trial and cut off again if no run follows, so that an unchanged
  // screen leaves the body empty and render does not hide the cursor.
  const std::size_t emptyLength = body.size();
  body += kLightGreyOnBlack;
  const std::size_t coloursLength = body.size();
  for (int row = 1; row <= rows; ++row) {
    int column = 1;
    while (column <= Screen::kColumns) {
      if (screen.at(row, column) == drawn_->at(row, column)) {
        ++column;
        continue;
      }
      int last = column;
      // Extends the run over short gaps. With changes at columns 10 and 17, the distance 7 is
      // within the limit and one run covers 10 to 17; a change at 18 instead starts a second run.
      for (int next = column + 1; next <= Screen::kColumns && next - last <= kLongestGapRedrawn + 1;
           ++next) {
        if (screen.at(row, next) != drawn_->at(row, next)) last = next;
      }
      drawRun(screen, row, column, last, body);
      column = last + 1;
    }
  }
  if (body.size() == coloursLength) body.resize(emptyLength);
  drawn_ = screen;
}

void ScreenRenderer::drawRun(const Screen& screen, int row, int first, int last,
                             std::string& body) {
  // Costs nothing when the cursor already stands there: a run ending at column 10 leaves it at 11,
  // where a run starting at 11 goes on.
  moveTo({row, first}, body);
  for (int column = first; column <= last; ++column) {
    appendUtf8(body, cp437Glyph(screen.at(row, column)));
  }
  // With autowrap off, a glyph in the last column leaves the cursor there; terminals differ in
  // what they do next, so its place is taken as unknown.
  if (last == Screen::kColumns) {
    terminalCursor_.reset();
  } else {
    terminalCursor_ = Cursor{row, last + 1};
  }
}

void ScreenRenderer::moveTo(Cursor target, std::string& out) {
  if (terminalCursor_ == target) return;
  out += cursorMove(target.row, target.column);
  terminalCursor_ = target;
}

void ScreenRenderer::placeCursor(const ScreenFrame& frame, int rows, std::string& out) {
  if (!frame.cursorVisible) {
    if (cursorShown_) out += kHideCursor;
    cursorShown_ = false;
    return;
  }
  // A cursor at column 81 goes to 80, and one on row 25 of a 24-row terminal to row 24. The move
  // precedes the show, so the cursor does not appear at its old place.
  moveTo({std::min(frame.cursorRow, rows), std::min(frame.cursorColumn, Screen::kColumns)}, out);
  if (!cursorShown_) out += kShowCursor;
  cursorShown_ = true;
}

}  // namespace morvanel
