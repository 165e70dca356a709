#pragma once

#include <cstdint>
#include <string>

#include "app/list_file/list_file.h"
#include "app/pass/notes_pass.h"

namespace morvanel {

// A kind of run with the list file of -l FILE: the run as it is, and each write it makes (or, in
// the check, would make) that changes a record also listed, with the bytes it removes. Those are
// the bytes after the note's end in the record as the run sees it before the write; a write
// that removes none changes nothing, since every byte it clears before the note's end is NUL.
// A write is listed once it is made: a write refused, or a stop before it, is not listed.
template <PassRun Run>
class ListingWrites {
 public:
  // Its reads out of line, so that they do not keep the plain runs' reads from being inlined.
  static constexpr bool kReadsOutOfLine = true;
  static constexpr bool kNamesChains = Run::kNamesChains;
  static constexpr bool kCountsUnreachedText = Run::kCountsUnreachedText;

  ListingWrites(NotesPass& pass, Run& run, ListFile& file)
      : notes_(pass.notes()), run_(run), file_(file) {}

  bool mayRead(std::int32_t recordNumber) { return run_.mayRead(recordNumber); }
  void seeRecord(std::int32_t recordNumber) { run_.seeRecord(recordNumber); }
  void atNoteEnd(std::int32_t rin, const ChainWalk& walk) {
    const std::string_view text = notes_.noteText.view();
    const std::string_view removed = bytesAfterNoteEnd(text, walk.noteEnd(text));
    if (removed.empty()) {
      run_.atNoteEnd(rin, walk);
      return;
    }
    removed_.assign(removed);  // the write clears them in the buffer
    run_.atNoteEnd(rin, walk);
    file_.addWrite(walk.recordNumber(), rin, removed_);
  }
  void atBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end) {
    run_.atBrokenChain(rin, walk, end);
  }
  auto finish() { return run_.finish(); }
  void showDone() { run_.showDone(); }

 private:
  const NotesRecord& notes_;
  Run& run_;
  ListFile& file_;
  std::string removed_;
};

}  // namespace morvanel
