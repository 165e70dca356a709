#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvanel {

// What a key did to the line being edited, for the console to act on.
enum class EditOutcome {
  kEdited,          // the text, the edit cursor or the mode may have changed
  kIgnored,         // nothing happened
  kRefused,         // nothing happened; the key is answered with a beep
  kToggleLabelRow,  // the function-key label row is to be shown or hidden
  kDone,            // Enter: the edit is over
  kBreak            // Ctrl-C or Ctrl-Break: the run is to end
};

// The state of one line edit, fed one key string at a time; it knows nothing of the screen.
class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  EditOutcome feed(std::string_view key);

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }  // 0 to text().size()
  bool insertMode() const { return insertMode_; }

 private:
  EditOutcome enter(char byte);
  EditOutcome tab();
  EditOutcome eraseAll();
  EditOutcome backspace();
  EditOutcome deleteUnder();
  EditOutcome deleteToEnd();
  EditOutcome moveTo(std::size_t position);
  EditOutcome left();
  EditOutcome right();
  EditOutcome toggleInsert();

  std::size_t wordBefore() const;
  std::size_t wordAfter() const;

  std::string text_;
  std::size_t cursor_ = 0;
  bool insertMode_ = false;
};

}  // namespace morvanel
