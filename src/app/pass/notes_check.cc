#include "app/pass/notes_check.h"

#include <string>

namespace morvanel {

void NotesCheck::atBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end) {
  ++brokenChains_;
  pass_.nameBrokenChain(rin, walk, end);
}

ExitCode NotesCheck::finish() {
  pass_.diagnostics().enterStage(RunStage::kClosing);
  return notesToRepair_ > 0 ? ExitCode::kRepairsPending : ExitCode::kDone;
}

void NotesCheck::showDone() {
  Console& console = pass_.console();
  console.locate(8, 31);
  console.printLine("**** CHECK DONE ****");
  console.locate(10, 21);
  console.printLine("Notes to repair: " + std::to_string(notesToRepair_) +
                    ". Nothing was written.");
  if (brokenChains_ > 0) {
    console.locate(11, 21);
    console.printLine("Broken note chains, left as they are: " + std::to_string(brokenChains_) +
                      ".");
  }
}

}  // namespace morvanel
