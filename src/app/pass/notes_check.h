#pragma once

#include <cstdint>

#include "app/pass/notes_pass.h"
#include "app/pass/repairs_so_far.h"

namespace morvanel {

// The check: every chain walked as the repair would walk it, nothing written. The RIN is shown
// only for a note whose repair would change a byte; CHECK DONE then tells how many would, how
// many chains the repair would leave as they are, how many join another, and how many notes
// records that no chain reaches hold text.
class NotesCheck {
 public:
  static constexpr bool kReadsOutOfLine = false;
  static constexpr bool kNamesChains = true;
  static constexpr bool kCountsUnreachedText = true;

  explicit NotesCheck(NotesPass& pass) : pass_(pass), repairsSoFar_(pass) {}

  static constexpr bool mayRead(std::int32_t) { return true; }
  void seeRecord(std::int32_t recordNumber) { repairsSoFar_.see(recordNumber); }
  // Inline: the check comes here for every note, also through the runs that wrap it.
  void atNoteEnd(std::int32_t rin, const ChainWalk& walk) {
    if (!repairsSoFar_.take(walk.recordNumber(), walk.clearFrom())) return;
    ++notesToRepair_;
    pass_.showRin(rin);
  }
  void atBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end);
  ExitCode finish();
  void showDone();

 private:
  NotesPass& pass_;
  RepairsSoFar repairsSoFar_;
  int notesToRepair_ = 0;
  int brokenChains_ = 0;
};

}  // namespace morvanel
