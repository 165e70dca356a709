#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/user_files/shown_bytes.h"

namespace morvanel {

// A broken chain's text as the broken-notes file shows it, made as the texts of its records come,
// one after the other, so that nothing of the chain is held but a count of NUL bytes and whether
// a CR is waiting for an LF. Each CR LF, each CR alone and each LF alone is a line break (an LF);
// the NUL bytes at the very end of the text are left out; every other byte is shown as
// appendShownBytes shows it. A text that does not end in a line break gets one at its end.
class ChainText {
 public:
  explicit ChainText(AppendCp437Text appendText) : appendText_(appendText) {}

  // Appends to `out` what can be shown of the next bytes of the text so far.
  void add(std::string_view bytes, std::string& out);
  // Appends the rest: the line break an unfinished line gets; nothing for an empty text.
  void end(std::string& out);

 private:
  void lineBreak(std::string& out);
  void showNulsHeldBack(std::string& out);

  AppendCp437Text appendText_;
  std::size_t nulsHeldBack_ = 0;  // NUL bytes that may yet turn out to end the text
  bool afterCr_ = false;          // a CR, which an LF joins into the same line break
  bool lineOpen_ = false;         // something is shown after the last line break
};

}  // namespace morvanel
