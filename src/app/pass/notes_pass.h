#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/diagnostics/run_diagnostics.h"
#include "app/file_numbers.h"
#include "app/list_file/list_file.h"
#include "app/pass/chain_readers.h"
#include "app/pass/chain_walk.h"
#include "app/pass/run_mode.h"
#include "app/pass/unreached_records.h"
#include "app/user_files/user_files.h"
#include "paf/record_layouts.h"
#include "runtime/console/console.h"
#include "runtime/failuretrap/exit_code.h"
#include "runtime/failuretrap/failure_trap.h"
#include "runtime/failuretrap/host_system.h"
#include "runtime/recordfile/host_files.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

// The pass's numbered lines. A failure's line is the line marked last before it.
namespace pass_line {
inline constexpr int kOpen = 120;        // open the individuals file; divide both buffers
inline constexpr int kCount = 130;       // count the individuals; progress screen
inline constexpr int kFirst = 140;       // loop limit; first individual
inline constexpr int kDivide = 160;      // divide the notes buffer for the walk
inline constexpr int kIndividual = 170;  // read the individual; skip one without notes
inline constexpr int kReadNotes = 174;   // read the chain's next notes record
inline constexpr int kSearch = 180;      // 180 to 230: search, clear, or take the next link
inline constexpr int kCopy = 270;        // the repaired text into the record
inline constexpr int kWrite = 280;       // write the record back; show the RIN
inline constexpr int kLoop = 290;        // loop test; completion message
inline constexpr int kClose = 300;       // close both files; end
}  // namespace pass_line

// What a kind of run does with the walks of the pass. For every individual with notes, the pass
// walks the chain, asking the run before each notes record read whether it may be read (false
// ends the walk of every individual there, quietly) and showing it each record read, so that it
// can see the record as it would stand by then; then it hands the run the chain's end: the note's
// end found (line 270 marked), or where the chain broke off. kReadsOutOfLine: the run's record
// reads are not to be inlined. kNamesChains: the run is the pass's first walk of the chains,
// which names those that join another and learns which records no chain reads.
// kCountsUnreachedText: at the pass's end the run counts the records no chain read that hold
// text (the check). A run that ends the pass also has finish(), which makes its own end and
// gives the exit code, and showDone(), which says on the screen that it is done.
template <typename Run>
concept PassRun = requires(Run& run, std::int32_t number, const ChainWalk& walk,
                           ChainWalk::Decision end) {
  { Run::kReadsOutOfLine } -> std::convertible_to<bool>;
  { Run::kNamesChains } -> std::convertible_to<bool>;
  { Run::kCountsUnreachedText } -> std::convertible_to<bool>;
  { run.mayRead(number) } -> std::same_as<bool>;
  run.seeRecord(number);
  run.atNoteEnd(number, walk);
  run.atBrokenChain(number, walk, end);
};

// The repair pass, lines 120 to 300 of the flow, as every kind of run walks it: it opens the
// individuals file, counts the individuals, shows the progress screen, visits every individual
// with notes in record order and walks its notes chain to the note's end or to where it breaks
// off, then closes both files and ends the program. What a chain's end leads to, and what the
// pass's end does, is the kind of run's: the repair, the check, or the undo file's first walk
// before the repair (pass/notes_repair.h, pass/notes_check.h, pass/undo_file_runs.h), each of
// them saving the chains it names in the broken-notes file when there is one
// (pass/saving_broken_chains.h), and listing the writes it makes in the list file when there is
// one (pass/listing_writes.h). The run that walks the chains first also has the pass learn
// which individual's chain read each notes record first, to name the chains that join another
// and to find, after the last walk, the records no chain reached that hold text (for the check's
// count and the broken-notes file). At the pass's end, the run's own end comes first (the
// repairs on the device), then every file the user named is completed, and only then does the
// run say it is done. The trap is told the line in force as the pass goes, so that a failure
// carries its line; a stop asked for by the host is honoured between individuals and before
// each record read.
class NotesPass {
 public:
  NotesPass(Console& console, FailureTrap& trap, RecordFiles& files, HostSystem& system,
            RunDiagnostics& diagnostics);

  // Takes the notes file open as file 1 with its records, chooses the kind of run once, and
  // runs it; every way out is an end of the run or a Failure for the flow to hand to the trap.
  // With an undo journal, a repair's first walk enters every write that changes a record in the
  // undo file and completes it before the repair writes a record. With a broken-notes file, the
  // run that names the broken chains saves them in it; with a list file, the run that writes (or
  // the check) lists each write that changes a record.
  [[noreturn]] void run(std::string_view dataDirectory, RunMode mode, UserFiles userFiles);

  // For the kinds of run.
  Console& console() { return console_; }
  FailureTrap& trap() { return trap_; }
  RecordFiles& files() { return files_; }
  HostSystem& system() { return system_; }
  RunDiagnostics& diagnostics() { return diagnostics_; }
  NotesRecord& notes() { return notes_; }
  // The individual record read last: the one whose chain is being walked.
  const IndividualRecord& individual() const { return individual_; }
  // The text of the notes record just read as a repair from clearFrom leaves it: its bytes
  // before clearFrom, NUL from there on. Valid until the next call.
  std::string_view repairedText(int clearFrom);
  void showRin(std::int32_t rin);
  // The chain that the walk left as it is, as the diagnostics keep it.
  static BrokenChain brokenChainOf(std::int32_t rin, const ChainWalk& walk,
                                   ChainWalk::Decision end);
  // Names the chain that the walk left as it is, for the standard error.
  void nameBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end);
  // By the pass's end: how many chains joined another; how many notes records that no chain
  // read hold text (counted only for a run that counts them).
  int joiningChains() const { return readers_.joiningChains(); }
  int unreachedTextRecords() const { return unreachedTextRecords_; }

 private:
  // Lines 120 to 140, with what another program writing the individuals file means to the run,
  // and the user's files begun, the list file with the run's words; returns the last individual
  // record to visit.
  std::int32_t prepare(std::string_view dataDirectory, OpenElsewhere writerElsewhere,
                       ListedWrites listed);
  void openIndividuals(std::string_view dataDirectory, OpenElsewhere writerElsewhere);
  std::int32_t lastIndividualRecord();
  void showProgressScreen();
  // Lines 160 to 290 once over, for the run: every individual with notes from record 2 to the
  // last, until the run stops the walk; a failure on the way up names the RIN it came at.
  template <PassRun Run>
  void walkEveryChain(std::int32_t lastRecord, Run& run);
  // The same, saving the broken chains the run names when there is a broken-notes file: the
  // run then walks as a type of its own (pass/saving_broken_chains.h).
  template <PassRun Run>
  void walkSaving(std::int32_t lastRecord, Run& run);
  // The run's part in the progress screen, its end, the user's files', and the program's.
  template <PassRun Run>
  [[noreturn]] void walkAndEnd(std::int32_t lastRecord, Run& run);
  // The same, the run saving its broken chains when there is a broken-notes file, and listing
  // its writes when there is a list file: each a type of its own.
  template <PassRun Run>
  [[noreturn]] void walkSavingAndEnd(std::int32_t lastRecord, Run& run);
  template <PassRun Run>
  [[noreturn]] void walkListingAndEnd(std::int32_t lastRecord, Run& run);
  // After the run's own end, before it says it is done: every file the user named whole and on
  // the device.
  void completeUserFiles();
  // Where the chain of `rin` ended, or nothing when the run stopped the walk.
  template <PassRun Run>
  std::optional<ChainWalk::Decision> walkChain(std::int32_t rin, ChainWalk& walk, Run& run);
  // The chain just walked, when it joined another, for the standard error.
  void nameJoin() {
    if (readers_.joined()) nameJoinOutOfLine();
  }
  void nameJoinOutOfLine();
  // Line 160, once for the pass.
  void divideNotesBuffer();
  // After every walk, and so after the repair's last write: the notes records from 2 to the
  // last whole one (at most 32,768) that no chain read and whose text holds a byte other than
  // NUL, counted when `counted`, and saved with their text in the broken-notes file when there
  // is one. Without either, nothing is read.
  void lookForUnreachedText(bool counted);
  UnreachedRecords findUnreachedRecords();
  void saveUnreachedText(const UnreachedRecords& found);
  template <PassRun Run>
  std::size_t readRecord(int fileNumber, std::int32_t recordNumber);
  // Line 300.
  [[noreturn]] void end(ExitCode code);

  Console& console_;
  FailureTrap& trap_;
  RecordFiles& files_;
  HostSystem& system_;
  RunDiagnostics& diagnostics_;

  UserFiles userFiles_;
  ChainReaders readers_;
  int unreachedTextRecords_ = 0;
  bool notesDivided_ = false;

  IndividualRecord individual_;
  NotesRecord notes_;
  std::string repairedText_ = std::string(NotesRecord::kTextLength, '\0');  // its storage only
};

}  // namespace morvanel
