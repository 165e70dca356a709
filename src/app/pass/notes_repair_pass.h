#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/diagnostics/run_diagnostics.h"
#include "app/pass/chain_walk.h"
#include "app/pass/pending_repairs.h"
#include "app/pass/run_mode.h"
#include "app/undo/undo_journal.h"
#include "paf/record_layouts.h"
#include "runtime/console/console.h"
#include "runtime/failuretrap/failure_trap.h"
#include "runtime/failuretrap/host_system.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

// The repair pass, lines 120 to 300 of the flow: it opens the individuals file, visits every
// individual in record order, walks each one's notes chain to the record that ends the note,
// writes that record back with its stray bytes cleared, shows the RIN, and ends the program. The
// trap is told the line in force as the pass goes, so that a failure carries its line; a stop
// asked for by the host is honoured between individuals and before each record read or write.
//
// With an undo journal, a first walk goes before the pass: every chain walked as the check walks
// it, nothing written to the notes file and no RIN shown, each write that would change a record
// entered in the undo file, which is then completed. The pass that follows checks each write
// that changes a record against the journal's next entry before it makes it.
class NotesRepairPass {
 public:
  static constexpr int kNotesFile = 1;
  static constexpr int kIndividualsFile = 2;

  // With an undo journal, the first walk names the broken chains and the pass only counts them.
  NotesRepairPass(Console& console, FailureTrap& trap, RecordFiles& files, HostSystem& system,
                  RunMode mode, RunDiagnostics& diagnostics, UndoJournal* journal = nullptr);

  // Takes the notes file open as file 1 with its records; every way out is an end of the run
  // or a Failure for the flow to hand to the trap.
  [[noreturn]] void run(std::string_view dataDirectory);

 private:
  // Lines 120 to 140; returns the last individual record to visit.
  std::int32_t prepare(std::string_view dataDirectory);
  void openIndividuals(std::string_view dataDirectory);
  std::int32_t lastIndividualRecord();
  void showProgressScreen();
  // Hands every individual with notes, from record 2 to the last, to visit(rin, notesPointer)
  // until it returns false; a failure on the way up names the RIN it came at.
  template <bool kFirstWalk, typename Visit>
  void forEachIndividual(std::int32_t lastRecord, Visit visit);
  // A record read: the pass's own inline, the first walk's out of line, so that the first walk's
  // reads do not keep the pass's from being inlined.
  template <bool kFirstWalk>
  std::size_t readRecord(int fileNumber, std::int32_t recordNumber);
  // The pass's own visit of every individual: each one's notes repaired.
  void visitIndividuals(std::int32_t lastRecord);
  // Walks the chain of the individual with the RIN, repairs the record that ends it, shows the RIN.
  void repairNotes(std::int32_t rin, std::int16_t notesPointer);
  // The walk's last decision: a terminator found in the last record read, or where it broke off.
  // The first walk's stops quietly before a record number that the read would refuse, noting it
  // in walkWouldEndRun_.
  template <bool kFirstWalk>
  ChainWalk::Decision walkChain(ChainWalk& walk);
  static bool endsAtTerminator(ChainWalk::Decision end) {
    return end == ChainWalk::Decision::kTerminator || end == ChainWalk::Decision::kSplitTerminator;
  }
  void noteBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end);
  // The first walk, lines 160 to 290 once over without a write: enters in the undo file every
  // write the pass will make that changes a record, up to the individual whose walk would end
  // the run, and completes it.
  void writeUndoFile(std::int32_t lastRecord);
  // One individual's part of it; false when the walk would end the run.
  bool enterRepairInUndoFile(std::int32_t rin, std::int16_t notesPointer);
  // The write about to be made, as an entry of the undo file: the record as it stands in the
  // buffer, with repairedText_ composed for it.
  undo::Entry undoEntry(std::int32_t rin, std::int32_t recordNumber, int clearFrom) const;
  // Before a write that changes the record: the undo file must hold it next.
  void checkAgainstUndoFile(std::int32_t rin, std::int32_t recordNumber, int clearFrom);
  // The one place where a repaired record goes back to the notes file, or, in the dry run, is
  // compared with the record as it stands. Whether the RIN is shown: always when written, in
  // the dry run only when a byte would change.
  bool writeRepairedRecord(std::int32_t rin, std::int32_t recordNumber, int clearFrom);
  // repairedText_ from the record's text: its bytes before clearFrom, NUL from there on.
  void composeRepairedText(int clearFrom);
  // The dry run's: the record just read as the repairs of earlier individuals would have left
  // it, for the walk to see what a repair would see.
  void seeAsRepairedSoFar(std::int32_t recordNumber);
  void showCheckDone();
  [[noreturn]] void finish();

  Console& console_;
  FailureTrap& trap_;
  RecordFiles& files_;
  HostSystem& system_;
  const RunMode mode_;
  RunDiagnostics& diagnostics_;
  UndoJournal* const journal_;  // none without an undo file
  bool walkWouldEndRun_ = false;
  bool nameBrokenChains_ = true;  // false once a first walk has named them

  IndividualRecord individual_;
  NotesRecord notes_;
  std::string repairedText_ = std::string(NotesRecord::kTextLength, '\0');  // its storage only

  // The dry run's and the first walk's: the repairs it would write, the RINs it showed, the walks
  // that ended without reaching a note's end.
  std::unique_ptr<PendingRepairs> pending_;
  int notesToRepair_ = 0;
  int brokenChains_ = 0;
};

}  // namespace morvanel
