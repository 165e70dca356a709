/*
 * Counts and names broken chains during the walk; afterwards the pass takes the exit code from
 * finish(), completes the user's files, then calls showDone() for the totals.
 */
#include "app/pass/notes_check.h"

#include <string>
#include <string_view>

namespace morvanel {

void NotesCheck::atBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end) {
  ++brokenChains_;
  pass_.nameBrokenChain(rin, walk, end);
}

ExitCode NotesCheck::finish() {
  pass_.diagnostics().enterStage(RunStage::kClosing);
  // Broken or joining chains and unreached text alone still give kDone.
  return notesToRepair_ > 0 ? ExitCode::kRepairsPending : ExitCode::kDone;
}

void NotesCheck::showDone() {
  Console& console = pass_.console();
  console.locate(8, 31);
  console.printLine("**** CHECK DONE ****");
  console.locate(10, 21);
  console.printLine("Notes to repair: " + std::to_string(notesToRepair_) +
                    ". Nothing was written.");
  // Each count that is not 0 on the next row.
  int row = 11;
  const auto showCount = [&console, &row](std::string_view words, int count) {
    if (count == 0) return;
    // The row advances only for a count shown: with 0 broken chains and 2 joins, the joins take
    // row 11.
    console.locate(row++, 21);
    console.printLine(std::string(words) + std::to_string(count) + ".");
  };
  showCount("Broken note chains, left as they are: ", brokenChains_);
  showCount("Note chains that join another: ", pass_.joiningChains());
  showCount("Notes records no chain reaches, holding text: ", pass_.unreachedTextRecords());
}

}  // namespace morvanel
