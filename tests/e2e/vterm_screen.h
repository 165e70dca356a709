#pragma once

#include <functional>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace morvanel::e2e {

struct CursorPosition {
  int row = 0;     // from 1
  int column = 0;  // from 1
  bool operator==(const CursorPosition&) const = default;
};

// A real terminal emulator (libvterm) of a fixed size, fed with what a program writes to its
// terminal. Answers the terminal's replies (to status queries) through `reply`.
class VtermScreen {
 public:
  using Reply = std::function<void(std::string_view)>;
  VtermScreen(int rows, int columns, Reply reply);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // A whole row (from 1) as UTF-8, every cell one character, empty cells as blanks.
  std::string row(int row) const;
  // The row without its trailing blanks.
  std::string trimmedRow(int row) const;
  // `count` cells of a row from `column` (both from 1) as UTF-8.
  std::string cells(int row, int column, int count) const;
  // Whether every cell of the row is blank.
  bool rowIsBlank(int row) const { return trimmedRow(row).empty(); }

  CursorPosition cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  // Whether the program ever changed the cursor's shape or blinking.
  bool cursorShapeChanged() const { return cursorShapeChanged_; }
  int bells() const { return bells_; }
  // Every row with its number, for failure messages.
  std::string dump() const;

 private:
  static int onTermProp(int prop, void* value, void* self);
  static int onBell(void* self);
  static void onOutput(const char* bytes, size_t length, void* self);

  int rows_;
  int columns_;
  Reply reply_;
  VTerm* vterm_;
  VTermScreen* screen_;
  bool cursorVisible_ = true;
  bool cursorShapeChanged_ = false;
  int bells_ = 0;
};

}  // namespace morvanel::e2e
