/*
 * Builds the undo file ahead of a repair, then holds the repair to it. Creation writes the
 * opening, the header and entries follow, and completion seals the file with a trailer. During the
 * repair, each intended write is compared with the next stored entry, in order, and a last check
 * confirms that none is left over. One running checksum and the entry counts tie the two phases
 * together.
 */
#include "app/undo/undo_journal.h"

#include <algorithm>
#include <span>

#include "runtime/failuretrap/failure.h"
#include "runtime/recordfile/host_refusals.h"

namespace morvanel {
namespace {

// A write of the repair that the first walk did not make: the notes file was changed by another
// program in between.
constexpr std::uint16_t kWriteNotInTheUndoFile = failure::kPathFileAccessError;

}  // namespace

UndoJournal::Creation UndoJournal::create(HostFiles& host, const std::string& hostName,
                                          std::size_t bufferBytes) {
  CreatedFile::Creation created = CreatedFile::create(host, hostName, "the undo file", bufferBytes);
  if (!created.file) return {nullptr, std::move(created.refusal), std::nullopt};
  std::unique_ptr<UndoJournal> journal(new UndoJournal(std::move(created.file)));
  try {
    journal->writeNext(undo::encodeOpening());
    journal->file_->writeOut();
  } catch (const Failure& failure) {
    // A write cut short without a refusal has no reason of the host's.
    std::string reason = host.lastRefusalReason();
    // Fetched before discard(), so that it is this failure's reason and not one from the clean-up.
    if (reason.empty()) reason = failureMessage(failure.number);
    std::optional<std::string> left = journal->discard();
    return {nullptr, std::move(reason), std::move(left)};
  }
  return {std::move(journal), {}, std::nullopt};
}

void UndoJournal::writeHeader(std::string_view notesPath, std::uint64_t notesLength) {
  writeNext(undo::encodeHeaderRest(notesPath, notesLength));
  // Entries start here: 12 opening bytes, 12 of lengths, then the path, so a 20-byte path gives
  // 44.
  firstEntry_ = file_->length();
}

void UndoJournal::append(const undo::Entry& entry) {
  writeNext(undo::encodeEntry(entry));
  ++entries_;
}

// The state turns complete only after the first flush, so an interruption before then leaves a
// file that parse() reports as never completed. That write bypasses writeNext(), as the CRC covers
// the state as 0.
void UndoJournal::complete() {
  writeNext(undo::encodeTrailerWithChecksum(entries_, checksum_));
  file_->writeOut();
  file_->flush();
  file_->writeAt(undo::kStateOffset, undo::encodeCompleteState());
  file_->flush();
  file_->flushDirectory();
  complete_ = true;
}

void UndoJournal::expectWrite(const undo::Entry& entry) {
  if (met_ >= entries_) failUnentered(entry);
  // With three entries held from entry 0, entry 3 gives 3 * 268 = 804, the buffer's size, so the
  // next batch is read. The empty buffer makes the first call read too.
  std::size_t at = std::size_t{met_ - readBackFirst_} * undo::kEntrySize;
  if (at >= readBack_.size()) {
    readBackEntries();
    at = 0;
  }
  const std::string_view held = std::string_view(readBack_).substr(at, undo::kEntrySize);
  if (held != undo::encodeEntry(entry)) failUnentered(entry);
  ++met_;
}

void UndoJournal::readBackEntries() {
  // At least one entry even for a small buffer, and never past the last; expectWrite() has already
  // ruled out none remaining.
  const std::size_t count = std::min<std::size_t>(
      std::max<std::size_t>(file_->bufferBytes() / undo::kEntrySize, 1), entries_ - met_);
  readBack_.resize(count * undo::kEntrySize);
  readBackFirst_ = met_;
  const std::uint64_t offset = firstEntry_ + std::uint64_t{met_} * undo::kEntrySize;
  const HostFiles::Transferred read = file_->readAt(offset, std::span<char>(readBack_));
  if (read.error != HostError::kNone) file_->fail(transferFailure(read.error), "reading it back");
  // Cut short meanwhile: what the pass would check its writes against is gone.
  if (read.count < readBack_.size()) {
    file_->failWithReason(failure::kPathFileAccessError, "reading it back", "it ends early");
  }
}

void UndoJournal::expectNoMoreWrites() {
  if (met_ == entries_) return;
  file_->failInWords(kWriteNotInTheUndoFile,
                     file_->hostName() +
                         ": the repair did not make every write the undo file holds: another "
                         "program changed NOTES2.DAT since the undo file was made");
}

void UndoJournal::writeNext(std::string_view bytes) {
  checksum_.add(bytes);
  file_->append(bytes);
}

void UndoJournal::failUnentered(const undo::Entry& entry) {
  file_->failInWords(kWriteNotInTheUndoFile,
                     "notes record " + std::to_string(entry.recordNumber) + " (RIN " +
                         std::to_string(entry.rin) +
                         ") is not as the undo file has it: another program changed NOTES2.DAT "
                         "since the undo file was made");
}

}  // namespace morvanel
