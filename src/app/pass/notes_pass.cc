#include "app/pass/notes_pass.h"

#include <algorithm>

#include "app/pass/listing_writes.h"
#include "app/pass/notes_check.h"
#include "app/pass/notes_repair.h"
#include "app/pass/saving_broken_chains.h"
#include "app/pass/undo_file_runs.h"

namespace morvanel {

NotesPass::NotesPass(Console& console, FailureTrap& trap, RecordFiles& files, HostSystem& system,
                     RunDiagnostics& diagnostics)
    : console_(console), trap_(trap), files_(files), system_(system), diagnostics_(diagnostics) {}

// The one place where the kind of run is chosen.
void NotesPass::run(std::string_view dataDirectory, RunMode mode, UserFiles userFiles) {
  userFiles_ = userFiles;
  UndoJournal* const journal = userFiles.journal;
  if (mode == RunMode::kDryRun) {
    const std::int32_t lastRecord =
        prepare(dataDirectory, OpenElsewhere::kIsTold, ListedWrites::kWouldBeMade);
    NotesCheck check(*this);
    walkSavingAndEnd(lastRecord, check);
  }
  const std::int32_t lastRecord =
      prepare(dataDirectory, OpenElsewhere::kFails, ListedWrites::kMade);
  if (journal == nullptr) {
    NotesRepair<WithoutUndoFile> repair(*this, WithoutUndoFile{});
    walkSavingAndEnd(lastRecord, repair);
  }
  UndoFirstWalk firstWalk(*this, *journal);
  firstWalk.start();
  walkSaving(lastRecord, firstWalk);
  firstWalk.finish();
  NotesRepair<UndoFileCheck> repair(*this, UndoFileCheck(*this, *journal));
  walkListingAndEnd(lastRecord, repair);
}

template <PassRun Run>
void NotesPass::walkSavingAndEnd(std::int32_t lastRecord, Run& run) {
  if (userFiles_.brokenNotes == nullptr) walkListingAndEnd(lastRecord, run);
  SavingBrokenChains<Run> saving(*this, run, *userFiles_.brokenNotes);
  walkListingAndEnd(lastRecord, saving);
}

template <PassRun Run>
void NotesPass::walkListingAndEnd(std::int32_t lastRecord, Run& run) {
  if (userFiles_.list == nullptr) walkAndEnd(lastRecord, run);
  ListingWrites<Run> listing(*this, run, *userFiles_.list);
  walkAndEnd(lastRecord, listing);
}

template <PassRun Run>
void NotesPass::walkSaving(std::int32_t lastRecord, Run& run) {
  if (userFiles_.brokenNotes == nullptr) {
    walkEveryChain(lastRecord, run);
    return;
  }
  SavingBrokenChains<Run> saving(*this, run, *userFiles_.brokenNotes);
  walkEveryChain(lastRecord, saving);
}

template <PassRun Run>
void NotesPass::walkAndEnd(std::int32_t lastRecord, Run& run) {
  diagnostics_.enterStage(RunStage::kRepairing);
  walkEveryChain(lastRecord, run);
  lookForUnreachedText(Run::kCountsUnreachedText);
  const ExitCode code = run.finish();
  completeUserFiles();
  run.showDone();
  end(code);
}

void NotesPass::completeUserFiles() {
  if (userFiles_.brokenNotes != nullptr) userFiles_.brokenNotes->complete();
  if (userFiles_.list != nullptr) userFiles_.list->complete();
}

template <PassRun Run>
std::size_t NotesPass::readRecord(int fileNumber, std::int32_t recordNumber) {
  if constexpr (Run::kReadsOutOfLine) return files_.getRecordOutOfLine(fileNumber, recordNumber);
  return files_.getRecord(fileNumber, recordNumber);
}

template <PassRun Run>
void NotesPass::walkEveryChain(std::int32_t lastRecord, Run& run) {
  std::int32_t recordNumber = 2;
  try {
    // Each individual record is read here, in the loop itself: the pass reads one for every
    // individual, and a call less between the loop and the read is time saved on every one.
    for (; recordNumber <= lastRecord; ++recordNumber) {
      system_.checkStopRequest();
      trap_.enterStep(pass_line::kIndividual);
      readRecord<Run>(kIndividualsFile, recordNumber);
      const std::int16_t notesPointer = individual_.notesPointer();
      if (notesPointer == 0) continue;
      const std::int32_t rin = recordNumber - 1;
      ChainWalk walk(notesPointer);
      const std::optional<ChainWalk::Decision> end = walkChain(rin, walk, run);
      if (!end) break;
      // Before the chain's end is told: a join comes before the break on the standard error.
      if constexpr (Run::kNamesChains) nameJoin();
      if (*end == ChainWalk::Decision::kTerminator ||
          *end == ChainWalk::Decision::kSplitTerminator) {
        trap_.enterStep(pass_line::kCopy);
        run.atNoteEnd(rin, walk);
      } else {
        run.atBrokenChain(rin, walk, *end);
      }
    }
  } catch (const Failure&) {
    diagnostics_.noteFailingRin(recordNumber - 1);
    throw;
  }
  trap_.enterStep(pass_line::kLoop);
}

template <PassRun Run>
inline std::optional<ChainWalk::Decision> NotesPass::walkChain(std::int32_t rin, ChainWalk& walk,
                                                               Run& run) {
  for (;;) {
    system_.checkStopRequest();
    trap_.enterStep(pass_line::kReadNotes);
    if (!run.mayRead(walk.recordNumber())) return std::nullopt;
    // A record number of 0 or below is refused here, and the run ends.
    const std::size_t arrived = readRecord<Run>(kNotesFile, walk.recordNumber());
    trap_.enterStep(pass_line::kSearch);
    run.seeRecord(walk.recordNumber());
    const bool whole = arrived == static_cast<std::size_t>(NotesRecord::kLength);
    // A record past the end is no record a chain could share: it holds nothing.
    if constexpr (Run::kNamesChains) {
      if (whole) readers_.noteRead(rin, walk.recordNumber());
    }
    const ChainWalk::Decision decision =
        walk.take(whole, notes_.noteText.view(), notes_.nextLink());
    if (decision != ChainWalk::Decision::kFollowLink) return decision;
  }
}

std::int32_t NotesPass::prepare(std::string_view dataDirectory, OpenElsewhere writerElsewhere,
                                ListedWrites listed) {
  trap_.enterStep(pass_line::kOpen);
  openIndividuals(dataDirectory, writerElsewhere);
  trap_.enterStep(pass_line::kCount);
  const std::int32_t lastRecord = lastIndividualRecord();
  showProgressScreen();
  trap_.enterStep(pass_line::kFirst);
  if (lastRecord >= 2) {
    trap_.enterStep(pass_line::kDivide);
    divideNotesBuffer();
  }
  // The pass has begun: the first line of each file the pass writes names the notes file.
  const std::string& notesPath = files_.hostName(kNotesFile);
  if (userFiles_.brokenNotes != nullptr) userFiles_.brokenNotes->begin(notesPath);
  if (userFiles_.list != nullptr) userFiles_.list->begin(notesPath, listed);
  return lastRecord;
}

// Once for the whole pass: the text field's binding to the whole record ends, and the buffer is
// divided into the link and the text, which every read refills in place.
void NotesPass::divideNotesBuffer() {
  if (notesDivided_) return;
  notesDivided_ = true;
  notes_.noteText = "";
  notes_.bind(files_, kNotesFile);
}

void NotesPass::openIndividuals(std::string_view dataDirectory, OpenElsewhere writerElsewhere) {
  notes_.bindWhole(files_, kNotesFile);
  // Only read, and opened without being created: a missing individuals file is reported as not
  // found, and nothing is left behind in the user's directory. Kept from writers until its close,
  // so that no notes pointer changes under the walk.
  const std::string individuals = std::string(dataDirectory) + "INDIV2.DAT";
  files_.openRecordFileReadOnly(individuals, kIndividualsFile, IndividualRecord::kLength);
  if (auto refused = files_.keepToThisProgram(kIndividualsFile, Keeping::kSharedWithReaders,
                                              writerElsewhere)) {
    diagnostics_.noteKeepingRefused(*refused);
  }
  individual_.bind(files_, kIndividualsFile);
}

// The count is the single-precision quotient of the file's length by the record length, which
// can round up onto a partial record at the end of a large file: a partial record is never read.
std::int32_t NotesPass::lastIndividualRecord() {
  const std::int32_t length = files_.fileLength(kIndividualsFile);
  const auto count = static_cast<float>(static_cast<double>(length) / IndividualRecord::kLength);
  return std::min(static_cast<std::int32_t>(count), length / IndividualRecord::kLength);
}

void NotesPass::showProgressScreen() {
  console_.clearScreen();
  console_.locate(4, 32);
  console_.printLine("**** STANDBY ****");
  console_.locate(6, 26);
  console_.printLine("Checking Notes for RIN#  ");
}

std::string_view NotesPass::repairedText(int clearFrom) {
  const std::string_view text = notes_.noteText.view();
  std::copy(text.begin(), text.begin() + clearFrom, repairedText_.begin());
  std::fill(repairedText_.begin() + clearFrom, repairedText_.end(), '\0');
  return repairedText_;
}

void NotesPass::showRin(std::int32_t rin) {
  console_.locate(6, 50);
  console_.printNumberLine(static_cast<float>(rin));
}

BrokenChain NotesPass::brokenChainOf(std::int32_t rin, const ChainWalk& walk,
                                     ChainWalk::Decision end) {
  const ChainBreak kind = end == ChainWalk::Decision::kVisited      ? ChainBreak::kLoopsBack
                          : end == ChainWalk::Decision::kPastTheEnd ? ChainBreak::kPastTheEnd
                                                                    : ChainBreak::kZeroLink;
  return {rin, static_cast<std::uint16_t>(walk.recordNumber()), kind};
}

void NotesPass::nameBrokenChain(std::int32_t rin, const ChainWalk& walk, ChainWalk::Decision end) {
  diagnostics_.noteBrokenChain(brokenChainOf(rin, walk, end));
}

void NotesPass::nameJoinOutOfLine() {
  if (const std::optional<ChainJoin> join = readers_.takeJoin()) diagnostics_.noteJoin(*join);
}

void NotesPass::lookForUnreachedText(bool counted) {
  if (!counted && userFiles_.brokenNotes == nullptr) return;
  const UnreachedRecords found = findUnreachedRecords();
  unreachedTextRecords_ = found.count();
  if (userFiles_.brokenNotes != nullptr) saveUnreachedText(found);
}

UnreachedRecords NotesPass::findUnreachedRecords() {
  // With no individual to walk, the buffer is divided here.
  divideNotesBuffer();
  const std::int32_t lastWhole = std::min(files_.fileLength(kNotesFile) / NotesRecord::kLength,
                                          NotesRecord::kAddressableRecords);
  UnreachedRecords found;
  // Record 1, where a link of 0 leads, is no chain's.
  for (std::int32_t recordNumber = 2; recordNumber <= lastWhole; ++recordNumber) {
    if (readers_.wasRead(recordNumber)) continue;
    system_.checkStopRequest();
    files_.getRecordOutOfLine(kNotesFile, recordNumber);
    const std::string_view text = notes_.noteText.view();
    if (text.find_first_not_of('\0') != std::string_view::npos) {
      found.add(recordNumber, notes_.nextLink());
    }
  }
  return found;
}

// No stop is taken while the section is written: it is whole, or the run failed in it.
void NotesPass::saveUnreachedText(const UnreachedRecords& found) {
  if (found.count() == 0) return;
  userFiles_.brokenNotes->beginUnreachedText();
  found.forEachGroup([this](const std::vector<std::int32_t>& group) {
    userFiles_.brokenNotes->beginUnreachedGroup(group);
    for (const std::int32_t recordNumber : group) {
      files_.getRecordOutOfLine(kNotesFile, recordNumber);
      userFiles_.brokenNotes->addChainText(notes_.noteText.view());
    }
    userFiles_.brokenNotes->endUnreachedGroup();
  });
}

void NotesPass::end(ExitCode code) {
  trap_.enterStep(pass_line::kClose);
  files_.closeFile({kIndividualsFile});
  files_.closeFile({kNotesFile});
  trap_.endProgram(code);
}

}  // namespace morvanel
