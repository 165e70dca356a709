#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/diagnostics/notes_miss.h"
#include "runtime/recordfile/record_files.h"

namespace morvanel {

// How a walk that did not reach its note's end broke off.
enum class ChainBreak : std::uint8_t {
  kLoopsBack,   // it came to a record it had read before
  kPastTheEnd,  // the record is not wholly in the notes file
  kZeroLink,    // a record without the note's end links to 0
};

// An individual whose notes chain the run left as it is: a few bytes each, for a database whose
// every chain is broken may have many.
struct BrokenChain {
  std::int32_t rin;
  std::uint16_t recordNumber;  // where the walk ended, as the walk numbers records (from 1)
  ChainBreak kind;
};

// An individual whose notes chain reached a notes record that the chain of an earlier individual
// had read in the same pass: two notes pointers that lead to the same records, so that in PAF a
// change to one individual's note changes the other's.
struct ChainJoin {
  std::int32_t rin;
  std::int32_t joinedRin;      // the individual whose chain read the record first
  std::uint16_t recordNumber;  // the first such record on the chain, from 1
};

// How far a run had got, for what a failure at that point leaves behind.
enum class RunStage {
  kBeforeRepairs,  // nothing written yet
  kRepairing,      // at an individual: the RINs shown before are repaired, the rest not
  kFlushing,       // every repair written, not all of it known to be on the disk
  kClosing,        // every repair on the disk
};

// The keyboard waits at which a redirected input can run out.
enum class InputWait { kBanner, kPrompt, kRetryPrompt };

// What the run has to say on the standard error once the terminal is given back: the notes
// chains it left as they are and those that join another, and why it ended, when it ended in
// failure. The flow and the pass note things as they happen; main writes the lines after the run.
class RunDiagnostics {
 public:
  // Appends text of the program's, in code page 437, to a line in the host's text.
  using HostTextAppender = void (*)(std::string& line, std::string_view codePage437);

  RunDiagnostics() = default;  // text of the program's told in its own bytes
  explicit RunDiagnostics(HostTextAppender appendHostText) : appendHostText_(appendHostText) {}

  // How many chains' lines are held before they go to an outlet.
  static constexpr std::size_t kChainBatch = 1024;

  // The chains the pass names, in the order it names them: RIN order, a chain's join before its
  // break.
  void noteBrokenChain(BrokenChain chain) { noteChain(chain); }
  void noteJoin(ChainJoin join) { noteChain(join); }
  // From now on the chains' lines go to `outlet`, kChainBatch at a time as the pass names them,
  // and report() begins with those not handed out yet: so that the memory they take stays the
  // same however many chains a database shares, where the standard error is not the terminal
  // the run draws on.
  void handChainLinesTo(std::function<void(std::string_view)> outlet) {
    outlet_ = std::move(outlet);
  }

  // The run is the check, which never writes: its lines say so.
  void setCheckOnly(bool checkOnly) { checkOnly_ = checkOnly; }
  void enterStage(RunStage stage) { stage_ = stage; }
  // The individual at whose notes a failure on its way up was raised.
  void noteFailingRin(std::int32_t rin) { failingRin_ = rin; }
  // A failure the run may end with, and the file operation behind it, if any; it replaces any
  // cause noted before.
  void noteFailure(std::uint16_t number, std::optional<FailedFileOperation> operation);
  // A failure of the closing sequence: the cause only when the run had none before.
  void noteClosingFailure(std::uint16_t number, std::optional<FailedFileOperation> operation);
  // A failure told in words of its own (the undo file's), in place of a file operation's.
  void noteFailureInWords(std::uint16_t number, std::string description);
  void noteInputUsedUp(InputWait where);
  // A data file could not be kept from other programs: told after every other line, in the
  // order noted.
  void noteKeepingRefused(const KeepingRefusal& refusal);
  // Why the notes file of the directory prompt's last answer was not taken: told last, for a
  // run that ends at the retry prompt after it. A new answer forgets it: only the last
  // directory counts.
  void noteNotesMiss(NotesMiss miss) { notesMiss_ = std::move(miss); }
  // The same for the program's own name of the file (code page 437), refused before the host
  // was asked.
  void noteRefusedNotesName(std::string_view name, std::uint16_t failureNumber);
  void forgetNotesMiss() { notesMiss_.reset(); }
  // The failure was taken by the handler, which goes on: it is no cause of the end.
  void dropCause() { cause_.reset(); }
  // The undo file an end before its completion could not remove, in its line.
  void noteUndoFileLeft(std::string line) { undoFileLeft_ = std::move(line); }
  // What could not be done with the broken-notes file after the run, in its line; likewise the
  // list file.
  void noteBrokenNotesFileLine(std::string line) { brokenNotesFileLine_ = std::move(line); }
  void noteListFileLine(std::string line) { listFileLine_ = std::move(line); }

  // Every line for the standard error, each ended by a newline: the chains' lines in the order
  // named (those not handed to an outlet), then the line that says why the run failed, when it
  // did and withCause is true, then the undo file left, the broken-notes file's line and the
  // list file's, which follow from the end, then the lines of data files not kept from other
  // programs, then why the last directory's notes file was not taken. A run stopped by the host
  // has no cause to tell: a failure may stand noted that its handler had yet to take.
  std::string report(bool withCause = true) const;

 private:
  using NamedChain = std::variant<BrokenChain, ChainJoin>;

  void noteChain(NamedChain chain) {
    chains_.push_back(chain);
    if (outlet_ && chains_.size() >= kChainBatch) handOutChains();
  }
  [[gnu::noinline]] void handOutChains();
  // Writes the lines of the chains held into `room`, which has kLongestChainLine bytes for each;
  // returns their length.
  std::size_t putChainLines(char* room) const;

  std::vector<NamedChain> chains_;
  std::function<void(std::string_view)> outlet_;
  std::string batchText_;  // room for the lines of a batch on their way to the outlet
  std::optional<std::string> cause_;
  std::optional<std::string> undoFileLeft_;
  std::vector<std::string> keepingRefused_;
  std::optional<NotesMiss> notesMiss_;
  std::optional<std::string> brokenNotesFileLine_;
  std::optional<std::string> listFileLine_;
  RunStage stage_ = RunStage::kBeforeRepairs;
  bool checkOnly_ = false;
  std::int32_t failingRin_ = 0;
  HostTextAppender appendHostText_ = nullptr;
};

}  // namespace morvanel
