#pragma once

#include <cstdint>
#include <string_view>

#include "app/pass/notes_pass.h"
#include "app/pass/repairs_so_far.h"
#include "app/undo/undo_journal.h"

namespace morvanel {

// The undo file's first walk, before a repair keeping one: every chain walked as the check walks
// it, nothing written to the notes file and no RIN shown; each write the repair will make that
// changes a record is entered in the undo file, which is then completed. It stops quietly before
// a record number that the read would refuse: the repair ends the run there, and the undo file
// holds every write made before.
class UndoFirstWalk {
 public:
  // Its reads out of line, so that they do not keep the repair's from being inlined.
  static constexpr bool kReadsOutOfLine = true;
  static constexpr bool kNamesChains = true;
  static constexpr bool kCountsUnreachedText = false;

  UndoFirstWalk(NotesPass& pass, UndoJournal& journal)
      : pass_(pass), journal_(journal), repairsSoFar_(pass) {}

  // The undo file's header, which names the notes file and its length.
  void start();
  static bool mayRead(std::int32_t recordNumber) { return recordNumber > 0; }
  void seeRecord(std::int32_t recordNumber) { repairsSoFar_.see(recordNumber); }
  void atNoteEnd(std::int32_t rin, const ChainWalk& walk);
  void atBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end) {
    pass_.nameBrokenChain(rin, walk, end);
  }
  void finish() { journal_.complete(); }

 private:
  NotesPass& pass_;
  UndoJournal& journal_;
  RepairsSoFar repairsSoFar_;
};

// The repair's check with an undo file: each write that changes a record must be the one the
// undo file holds next, and every entry must have been met by the pass's end. The first walk has
// named the chains left as they are.
class UndoFileCheck {
 public:
  static constexpr bool kNamesBrokenChains = false;

  UndoFileCheck(NotesPass& pass, UndoJournal& journal) : notes_(pass.notes()), journal_(journal) {}

  void beforeWrite(std::int32_t rin, const ChainWalk& walk, std::string_view repairedText);
  void afterLastWrite() { journal_.expectNoMoreWrites(); }

 private:
  NotesRecord& notes_;
  UndoJournal& journal_;
};

}  // namespace morvanel
