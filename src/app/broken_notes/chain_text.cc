/*
 * Turns text arriving in pieces of any size into shown lines, carrying between calls what later
 * bytes decide: a CR's line break and a run of NULs. end settles both and leaves the state ready
 * for another text.
 */
#include "app/broken_notes/chain_text.h"

namespace morvanel {

void ChainText::add(std::string_view bytes, std::string& out) {
  std::string plain;  // ordinary bytes since the last NUL or line break, shown in one piece
  const auto showPlain = [&] {
    if (plain.empty()) return;
    appendShownBytes(out, plain, appendText_);
    plain.clear();
    lineOpen_ = true;
  };
  for (const char byte : bytes) {
    if (afterCr_) {
      afterCr_ = false;
      // Written on the byte after the CR, even in a later call: "A\r" then "\nB" gives one break.
      lineBreak(out);
      if (byte == '\n') continue;  // CR LF: one line break
    }
    if (byte == '\0') {
      // Goes out before the NUL is counted, or NULs shown later would precede this text.
      showPlain();
      ++nulsHeldBack_;
      continue;
    }
    showNulsHeldBack(out);
    if (byte == '\r' || byte == '\n') {
      showPlain();
      if (byte == '\r') {
        afterCr_ = true;
      } else {
        lineBreak(out);
      }
      continue;
    }
    plain += byte;
  }
  showPlain();
}

void ChainText::end(std::string& out) {
  if (afterCr_) lineBreak(out);
  afterCr_ = false;
  nulsHeldBack_ = 0;
  if (lineOpen_) lineBreak(out);
}

void ChainText::lineBreak(std::string& out) {
  out += '\n';
  lineOpen_ = false;
}

void ChainText::showNulsHeldBack(std::string& out) {
  if (nulsHeldBack_ == 0) return;
  for (; nulsHeldBack_ > 0; --nulsHeldBack_)
    out += "\\x00";
  lineOpen_ = true;
}

}  // namespace morvanel
