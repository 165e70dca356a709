#include "app/pass/notes_repair_pass.h"

#include <algorithm>

namespace morvanel {
namespace {

// The pass's numbered lines. A failure's line is the line marked last before it.
constexpr int kLineOpen = 120;        // open the individuals file; divide both buffers
constexpr int kLineCount = 130;       // count the individuals; progress screen
constexpr int kLineFirst = 140;       // loop limit; first individual
constexpr int kLineDivide = 160;      // divide the notes buffer for the walk
constexpr int kLineIndividual = 170;  // read the individual; skip one without notes
constexpr int kLineReadNotes = 174;   // read the chain's next notes record
constexpr int kLineSearch = 180;      // 180 to 230: search, clear, or take the next link
constexpr int kLineCopy = 270;        // the repaired text into the record
constexpr int kLineWrite = 280;       // write the record back; show the RIN
constexpr int kLineLoop = 290;        // loop test; completion message
constexpr int kLineClose = 300;       // close both files; end

}  // namespace

NotesRepairPass::NotesRepairPass(Console& console, FailureTrap& trap, RecordFiles& files,
                                 HostSystem& system, RunMode mode, RunDiagnostics& diagnostics,
                                 UndoJournal* journal)
    : console_(console),
      trap_(trap),
      files_(files),
      system_(system),
      mode_(mode),
      diagnostics_(diagnostics),
      journal_(journal) {}

void NotesRepairPass::run(std::string_view dataDirectory) {
  const std::int32_t lastRecord = prepare(dataDirectory);
  if (journal_ != nullptr) writeUndoFile(lastRecord);
  diagnostics_.enterStage(RunStage::kRepairing);
  visitIndividuals(lastRecord);
  finish();
}

template <bool kFirstWalk>
std::size_t NotesRepairPass::readRecord(int fileNumber, std::int32_t recordNumber) {
  if constexpr (kFirstWalk) return files_.getRecordOutOfLine(fileNumber, recordNumber);
  return files_.getRecord(fileNumber, recordNumber);
}

template <bool kFirstWalk, typename Visit>
void NotesRepairPass::forEachIndividual(std::int32_t lastRecord, Visit visit) {
  std::int32_t recordNumber = 2;
  try {
    // Each individual record is read here, in the loop itself: the pass reads one for every
    // individual, and a call less between the loop and the read is time saved on every one.
    for (; recordNumber <= lastRecord; ++recordNumber) {
      system_.checkStopRequest();
      trap_.enterStep(kLineIndividual);
      readRecord<kFirstWalk>(kIndividualsFile, recordNumber);
      const std::int16_t notesPointer = individual_.notesPointer();
      if (notesPointer != 0 && !visit(recordNumber - 1, notesPointer)) return;
    }
  } catch (const Failure&) {
    diagnostics_.noteFailingRin(recordNumber - 1);
    throw;
  }
}

void NotesRepairPass::visitIndividuals(std::int32_t lastRecord) {
  forEachIndividual<false>(lastRecord, [this](std::int32_t rin, std::int16_t notesPointer) {
    repairNotes(rin, notesPointer);
    return true;
  });
}

std::int32_t NotesRepairPass::prepare(std::string_view dataDirectory) {
  trap_.enterStep(kLineOpen);
  openIndividuals(dataDirectory);
  trap_.enterStep(kLineCount);
  const std::int32_t lastRecord = lastIndividualRecord();
  showProgressScreen();
  trap_.enterStep(kLineFirst);
  if (lastRecord >= 2) {
    // Once for the whole pass: the text field's binding to the whole record ends, and the
    // buffer is divided into the link and the text, which every read refills in place.
    trap_.enterStep(kLineDivide);
    notes_.noteText = "";
    notes_.bind(files_, kNotesFile);
  }
  return lastRecord;
}

void NotesRepairPass::openIndividuals(std::string_view dataDirectory) {
  notes_.bindWhole(files_, kNotesFile);
  // Opened without being created: a missing individuals file is reported as not found, and
  // nothing is left behind in the user's directory.
  const std::string individuals = std::string(dataDirectory) + "INDIV2.DAT";
  if (mode_ == RunMode::kDryRun) {
    files_.openRecordFileReadOnly(individuals, kIndividualsFile, IndividualRecord::kLength);
    pending_ = std::make_unique<PendingRepairs>();
  } else {
    files_.openRecordFile(individuals, kIndividualsFile, IndividualRecord::kLength,
                          /*createWhenMissing=*/false);
  }
  individual_.bind(files_, kIndividualsFile);
}

// The count is the single-precision quotient of the file's length by the record length, which
// can round up onto a partial record at the end of a large file: a partial record is never read.
std::int32_t NotesRepairPass::lastIndividualRecord() {
  const std::int32_t length = files_.fileLength(kIndividualsFile);
  const auto count = static_cast<float>(static_cast<double>(length) / IndividualRecord::kLength);
  return std::min(static_cast<std::int32_t>(count), length / IndividualRecord::kLength);
}

void NotesRepairPass::showProgressScreen() {
  console_.clearScreen();
  console_.locate(4, 32);
  console_.printLine("**** STANDBY ****");
  console_.locate(6, 26);
  console_.printLine("Checking Notes for RIN#  ");
}

void NotesRepairPass::repairNotes(std::int32_t rin, std::int16_t notesPointer) {
  ChainWalk walk(notesPointer);
  const ChainWalk::Decision end = walkChain<false>(walk);
  if (!endsAtTerminator(end)) {
    noteBrokenChain(rin, walk, end);
    return;
  }
  if (!writeRepairedRecord(rin, walk.recordNumber(), walk.clearFrom())) return;
  console_.locate(6, 50);
  console_.printNumberLine(static_cast<float>(rin));
}

void NotesRepairPass::noteBrokenChain(std::int32_t rin, const ChainWalk& walk,
                                      ChainWalk::Decision end) {
  ++brokenChains_;
  if (!nameBrokenChains_) return;
  const ChainBreak kind = end == ChainWalk::Decision::kVisited      ? ChainBreak::kLoopsBack
                          : end == ChainWalk::Decision::kPastTheEnd ? ChainBreak::kPastTheEnd
                                                                    : ChainBreak::kZeroLink;
  diagnostics_.noteBrokenChain({rin, static_cast<std::uint16_t>(walk.recordNumber()), kind});
}

template <bool kFirstWalk>
inline ChainWalk::Decision NotesRepairPass::walkChain(ChainWalk& walk) {
  for (;;) {
    system_.checkStopRequest();
    trap_.enterStep(kLineReadNotes);
    if constexpr (kFirstWalk) {
      if (walk.recordNumber() <= 0) {
        walkWouldEndRun_ = true;
        return ChainWalk::Decision::kPastTheEnd;  // the decision is not the walk's: see the flag
      }
    }
    // A record number of 0 or below is refused here, and the run ends.
    const std::size_t arrived = readRecord<kFirstWalk>(kNotesFile, walk.recordNumber());
    trap_.enterStep(kLineSearch);
    if (pending_) seeAsRepairedSoFar(walk.recordNumber());
    const bool whole = arrived == static_cast<std::size_t>(NotesRecord::kLength);
    const ChainWalk::Decision decision =
        walk.take(whole, notes_.noteText.view(), notes_.nextLink());
    if (decision != ChainWalk::Decision::kFollowLink) return decision;
  }
}

// The text keeps its bytes before the clearing point and is NUL from there to its end.
void NotesRepairPass::composeRepairedText(int clearFrom) {
  const std::string_view text = notes_.noteText.view();
  std::copy(text.begin(), text.begin() + clearFrom, repairedText_.begin());
  std::fill(repairedText_.begin() + clearFrom, repairedText_.end(), '\0');
}

// The link bytes go back as read.
bool NotesRepairPass::writeRepairedRecord(std::int32_t rin, std::int32_t recordNumber,
                                          int clearFrom) {
  trap_.enterStep(kLineCopy);
  composeRepairedText(clearFrom);
  if (pending_) {
    if (!pending_->take(recordNumber, notes_.noteText.view(), repairedText_, clearFrom)) {
      return false;
    }
    ++notesToRepair_;
    return true;
  }
  if (journal_ != nullptr) checkAgainstUndoFile(rin, recordNumber, clearFrom);
  RecordFiles::setFieldLeft(notes_.noteText, repairedText_);
  system_.checkStopRequest();
  trap_.enterStep(kLineWrite);
  files_.putRecord(kNotesFile, recordNumber);
  return true;
}

void NotesRepairPass::writeUndoFile(std::int32_t lastRecord) {
  journal_->writeHeader(files_.hostName(kNotesFile),
                        static_cast<std::uint64_t>(files_.fileLength(kNotesFile)));
  pending_ = std::make_unique<PendingRepairs>();
  forEachIndividual<true>(lastRecord, [this](std::int32_t rin, std::int16_t notesPointer) {
    return enterRepairInUndoFile(rin, notesPointer);
  });
  pending_.reset();
  nameBrokenChains_ = false;  // the pass walks the same chains again
  trap_.enterStep(kLineLoop);
  journal_->complete();
}

bool NotesRepairPass::enterRepairInUndoFile(std::int32_t rin, std::int16_t notesPointer) {
  ChainWalk walk(notesPointer);
  const ChainWalk::Decision end = walkChain<true>(walk);
  if (walkWouldEndRun_) return false;
  if (!endsAtTerminator(end)) {
    noteBrokenChain(rin, walk, end);
    return true;
  }
  trap_.enterStep(kLineCopy);
  composeRepairedText(walk.clearFrom());
  if (pending_->take(walk.recordNumber(), notes_.noteText.view(), repairedText_,
                     walk.clearFrom())) {
    journal_->append(undoEntry(rin, walk.recordNumber(), walk.clearFrom()));
  }
  return true;
}

undo::Entry NotesRepairPass::undoEntry(std::int32_t rin, std::int32_t recordNumber,
                                       int clearFrom) const {
  undo::Entry entry;
  entry.recordNumber = recordNumber;
  entry.rin = rin;
  entry.clearFrom = clearFrom;
  entry.before[0] = notes_.linkLow.view()[0];
  entry.before[1] = notes_.linkHigh.view()[0];
  const std::string_view text = notes_.noteText.view();
  std::copy(text.begin(), text.end(), entry.before.begin() + 2);
  return entry;
}

void NotesRepairPass::checkAgainstUndoFile(std::int32_t rin, std::int32_t recordNumber,
                                           int clearFrom) {
  if (notes_.noteText.view() == repairedText_) return;  // no change: not in the undo file
  journal_->expectWrite(undoEntry(rin, recordNumber, clearFrom));
}

void NotesRepairPass::seeAsRepairedSoFar(std::int32_t recordNumber) {
  const int cleared = pending_->clearedFrom(recordNumber);
  if (cleared >= NotesRecord::kTextLength) return;
  composeRepairedText(cleared);
  RecordFiles::setFieldLeft(notes_.noteText, repairedText_);
}

void NotesRepairPass::finish() {
  trap_.enterStep(kLineLoop);
  if (pending_) {
    diagnostics_.enterStage(RunStage::kClosing);
    showCheckDone();
  } else {
    if (journal_ != nullptr) journal_->expectNoMoreWrites();
    // The repairs are on the device before the run says it is done.
    diagnostics_.enterStage(RunStage::kFlushing);
    files_.flushFile(kNotesFile);
    diagnostics_.enterStage(RunStage::kClosing);
    console_.locate(8, 32);
    console_.printLine("**** ALL DONE ****");
  }
  trap_.enterStep(kLineClose);
  files_.closeFile({kIndividualsFile});
  files_.closeFile({kNotesFile});
  trap_.endProgram(notesToRepair_ > 0 ? ExitCode::kRepairsPending : ExitCode::kDone);
}

void NotesRepairPass::showCheckDone() {
  console_.locate(8, 31);
  console_.printLine("**** CHECK DONE ****");
  console_.locate(10, 21);
  console_.printLine("Notes to repair: " + std::to_string(notesToRepair_) +
                     ". Nothing was written.");
  if (brokenChains_ == 0) return;
  console_.locate(11, 21);
  console_.printLine("Broken note chains, left as they are: " + std::to_string(brokenChains_) +
                     ".");
}

}  // namespace morvanel
