/*
 * Runs a program's terminal output through libvterm so that tests can ask what the screen shows.
 * Bytes given to feed() change the emulator's state and, on the way, call the static callbacks,
 * which find their object through `self` and note the cursor properties, count bells or hand
 * replies back. The reading methods then take cells and cursor straight from libvterm. Rows and
 * columns count from 1 for callers and from 0 inside the library.
 */
#include "e2e/vterm_screen.h"

#include <vterm.h>

#include <cstdint>

namespace morvanel::e2e {
namespace {

// Spreads the code point's bits over one to four bytes, six bits in each continuation byte. For
// U+00E9, 0xE9 >> 6 is 3 and gives 0xC3, and the low six bits, 0x29, give 0xA9.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// The second half of a double-width character holds this marker instead of characters.
constexpr std::uint32_t kWideContinuation = 0xFFFFFFFF;

}  // namespace

VtermScreen::VtermScreen(int rows, int columns, Reply reply)
    : rows_(rows), columns_(columns), reply_(std::move(reply)), vterm_(vterm_new(rows, columns)) {
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &VtermScreen::onOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer to this table and does not copy it. The lambda for
  // settermprop adapts the signature, since the header declares the value as void* to stay free of
  // vterm.h.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      return onTermProp(prop, value, self);
    };
    c.bell = &VtermScreen::onBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // The reset reports the initial cursor properties; only later changes are the program's.
  cursorVisible_ = true;
  cursorShapeChanged_ = false;
}

// Freeing the terminal also frees the screen obtained from it, so screen_ needs no call of its
// own.
VtermScreen::~VtermScreen() {
  vterm_free(vterm_);
}

void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string VtermScreen::cells(int row, int column, int count) const {
  std::string text;
  // Cells beyond the right edge are left out, so the text can be shorter than `count`.
  for (int c = column; c < column + count && c <= columns_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
    // A double-width character comes from its first cell alone; a row that holds one has fewer
    // characters than columns.
    if (cell.chars[0] == kWideContinuation) continue;
    if (cell.chars[0] == 0) {
      text += ' ';
      continue;
    }
    // A cell can hold a base character followed by combining marks; the list ends at a zero or
    // when the array is full.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      appendUtf8(text, cell.chars[i]);
    }
  }
  return text;
}

std::string VtermScreen::row(int row) const {
  return cells(row, 1, columns_);
}

std::string VtermScreen::trimmedRow(int row) const {
  std::string text = this->row(row);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

CursorPosition VtermScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

std::string VtermScreen::dump() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) {
    text += (r < 10 ? " " : "") + std::to_string(r) + "|" + trimmedRow(r) + "\n";
  }
  const CursorPosition at = cursor();
  text += "cursor " + std::to_string(at.row) + "," + std::to_string(at.column) +
          (cursorVisible_ ? " shown\n" : " hidden\n");
  return text;
}

int VtermScreen::onTermProp(int prop, void* value, void* self) {
  auto& screen = *static_cast<VtermScreen*>(self);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    screen.cursorVisible_ = static_cast<VTermValue*>(value)->boolean != 0;
  } else if (prop == VTERM_PROP_CURSORSHAPE || prop == VTERM_PROP_CURSORBLINK) {
    // Counts the report itself, even if the program set the value that was already in force.
    screen.cursorShapeChanged_ = true;
  }
  return 1;
}

int VtermScreen::onBell(void* self) {
  ++static_cast<VtermScreen*>(self)->bells_;
  return 1;
}

void VtermScreen::onOutput(const char* bytes, size_t length, void* self) {
  auto& screen = *static_cast<VtermScreen*>(self);
  // An empty std::function would throw when called, so a screen made without a reply drops the
  // answers. The view is over the emulator's bytes; a receiver that keeps them must copy them.
  if (screen.reply_) screen.reply_(std::string_view(bytes, length));
}

}  // namespace morvanel::e2e
