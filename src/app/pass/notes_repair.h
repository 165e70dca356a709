#pragma once

#include <cstdint>
#include <string_view>

#include "app/pass/notes_pass.h"

namespace morvanel {

// The repair: each record that ends a note goes back to the notes file with its stray bytes
// cleared, its link bytes as read, and the RIN is shown; at the end every repair goes to the
// disk, and then ALL DONE can be shown. WriteCheck is what stands between a repair and its write:
// nothing for the plain repair, the undo file's entry with one (pass/undo_file_runs.h). It has
// beforeWrite(rin, walk, repairedText) before each write, afterLastWrite() at the pass's end, and
// kNamesBrokenChains: whether the repair is the first to walk the chains, and so names those it
// leaves as they are and those that join another.
template <typename WriteCheck>
class NotesRepair {
 public:
  static constexpr bool kReadsOutOfLine = false;
  static constexpr bool kNamesChains = WriteCheck::kNamesBrokenChains;
  static constexpr bool kCountsUnreachedText = false;

  NotesRepair(NotesPass& pass, WriteCheck check)
      : pass_(pass),
        trap_(pass.trap()),
        files_(pass.files()),
        system_(pass.system()),
        notes_(pass.notes()),
        check_(check) {}

  static constexpr bool mayRead(std::int32_t) { return true; }
  static constexpr void seeRecord(std::int32_t) {}

  void atNoteEnd(std::int32_t rin, const ChainWalk& walk) {
    const std::string_view repaired = pass_.repairedText(walk.clearFrom());
    check_.beforeWrite(rin, walk, repaired);
    RecordFiles::setFieldLeft(notes_.noteText, repaired);
    system_.checkStopRequest();
    trap_.enterStep(pass_line::kWrite);
    files_.putRecord(kNotesFile, walk.recordNumber());
    pass_.showRin(rin);
  }

  void atBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end) {
    if constexpr (WriteCheck::kNamesBrokenChains) pass_.nameBrokenChain(rin, walk, end);
  }

  // The repairs are on the device before the run says it is done.
  ExitCode finish() {
    check_.afterLastWrite();
    RunDiagnostics& diagnostics = pass_.diagnostics();
    diagnostics.enterStage(RunStage::kFlushing);
    files_.flushFile(kNotesFile);
    diagnostics.enterStage(RunStage::kClosing);
    return ExitCode::kDone;
  }
  void showDone() {
    Console& console = pass_.console();
    console.locate(8, 32);
    console.printLine("**** ALL DONE ****");
  }

 private:
  NotesPass& pass_;
  FailureTrap& trap_;
  RecordFiles& files_;
  HostSystem& system_;
  NotesRecord& notes_;
  WriteCheck check_;
};

// The plain repair's: every write goes ahead.
struct WithoutUndoFile {
  static constexpr bool kNamesBrokenChains = true;
  static constexpr void beforeWrite(std::int32_t, const ChainWalk&, std::string_view) {}
  static constexpr void afterLastWrite() {}
};

}  // namespace morvanel
