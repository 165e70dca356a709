#pragma once

#include <cstdint>
#include <vector>

#include "app/broken_notes/broken_notes_file.h"
#include "app/diagnostics/cause_line.h"
#include "app/pass/notes_pass.h"

namespace morvanel {

// A kind of run with the broken-notes file of -s FILE: the run as it is, and each chain it names
// as left as it is also saved in the file, with its text. The chain is walked once more for
// that, out of line, which costs nothing on the chains that reach their note's end: a broken
// chain wrote nothing and reads none of the records the repair changes (each of those holds a
// terminator), so the second walk reads what the first read.
template <PassRun Run>
class SavingBrokenChains {
 public:
  // Its reads out of line, so that they do not keep the plain runs' reads from being inlined.
  static constexpr bool kReadsOutOfLine = true;
  static constexpr bool kNamesChains = Run::kNamesChains;
  static constexpr bool kCountsUnreachedText = Run::kCountsUnreachedText;

  SavingBrokenChains(NotesPass& pass, Run& run, BrokenNotesFile& file)
      : pass_(pass), run_(run), file_(file) {}

  bool mayRead(std::int32_t recordNumber) { return run_.mayRead(recordNumber); }
  void seeRecord(std::int32_t recordNumber) { run_.seeRecord(recordNumber); }
  void atNoteEnd(std::int32_t rin, const ChainWalk& walk) { run_.atNoteEnd(rin, walk); }
  void atBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end) {
    run_.atBrokenChain(rin, walk, end);
    save(pass_.brokenChainOf(rin, walk, end));
  }
  auto finish() { return run_.finish(); }
  void showDone() { run_.showDone(); }

 private:
  // The chain walked again from the individual's notes pointer, which the individual record
  // still holds; then each record read once more for its text.
  [[gnu::noinline]] void save(const BrokenChain& chain) {
    RecordFiles& files = pass_.files();
    const NotesRecord& notes = pass_.notes();
    std::vector<std::int32_t> read;
    ChainWalk walk(pass_.individual().notesPointer());
    for (ChainWalk::Decision decision = ChainWalk::Decision::kFollowLink;
         decision == ChainWalk::Decision::kFollowLink;) {
      const std::int32_t recordNumber = walk.recordNumber();
      const bool whole = files.getRecordOutOfLine(kNotesFile, recordNumber) ==
                         static_cast<std::size_t>(NotesRecord::kLength);
      decision = walk.take(whole, notes.noteText.view(), notes.nextLink());
      if (decision == ChainWalk::Decision::kFollowLink ||
          decision == ChainWalk::Decision::kZeroLink) {
        read.push_back(recordNumber);
      }
    }
    file_.beginChain(brokenChainWords(chain), read);
    for (const std::int32_t recordNumber : read) {
      files.getRecordOutOfLine(kNotesFile, recordNumber);
      file_.addChainText(notes.noteText.view());
    }
    file_.endChain();
  }

  NotesPass& pass_;
  Run& run_;
  BrokenNotesFile& file_;
};

}  // namespace morvanel
