/*
 * Builds an undo file through a write buffer, then reads its entries back to check the repair's
 * writes against them one by one. The calls go in a fixed order: create, writeHeader, append for
 * each entry, complete, then expectWrite for each write and expectNoMoreWrites. Reading back
 * relies on complete() having emptied the buffer, because entries still held there would be
 * missing from the file. Host refusals are turned into a stored sentence and a raised Failure, and
 * create() catches that Failure itself, so its caller gets a refusal instead.
 */
#include "app/undo/undo_journal.h"

#include <algorithm>
#include <span>

#include "app/diagnostics/host_error_words.h"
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
  const HostFiles::Opened opened = host.createExclusive(hostName);
  if (opened.error != HostError::kNone) return {nullptr, host.lastRefusalReason(), std::nullopt};
  std::unique_ptr<UndoJournal> journal(
      new UndoJournal(host, hostName, opened.handle, std::max<std::size_t>(bufferBytes, 1)));
  try {
    journal->writeNext(undo::encodeOpening());
    // Forced out although the buffer is not full, so that a host that refuses to write does so
    // here and not in the middle of the walk.
    journal->writeOut();
  } catch (const Failure& failure) {
    // A write cut short without a refusal has no reason of the host's.
    std::string reason = host.lastRefusalReason();
    if (reason.empty()) reason = failureMessage(failure.number);
    // The reason is taken before this call, because discard() asks more of the host and could
    // replace it.
    std::optional<std::string> left = journal->discard();
    return {nullptr, std::move(reason), std::move(left)};
  }
  return {std::move(journal), {}, std::nullopt};
}

UndoJournal::UndoJournal(HostFiles& host, std::string hostName, HostFiles::Handle handle,
                         std::size_t bufferBytes)
    : host_(host), hostName_(std::move(hostName)), handle_(handle), bufferBytes_(bufferBytes) {}

UndoJournal::~UndoJournal() {
  close();
}

void UndoJournal::writeHeader(std::string_view notesPath, std::uint64_t notesLength) {
  writeNext(undo::encodeHeaderRest(notesPath, notesLength));
  // length_ counts buffered bytes too, so this offset is right even while the header waits in the
  // buffer.
  firstEntry_ = length_;
}

void UndoJournal::append(const undo::Entry& entry) {
  writeNext(undo::encodeEntry(entry));
  ++entries_;
}

void UndoJournal::complete() {
  writeNext(undo::encodeTrailerWithChecksum(entries_, checksum_));
  writeOut();
  // Without this flush the device could receive the complete state before the trailer, and a torn
  // file would pass for a finished one.
  flush();
  // Goes past writeNext, since it overwrites bytes already counted: neither length_ nor the
  // checksum may change.
  writeAt(undo::kStateOffset, undo::encodeCompleteState());
  flush();
  const HostError error = host_.flushDirectoryOf(hostName_);
  if (error != HostError::kNone) fail(flushFailure(error), "flushing its directory to the disk");
  complete_ = true;
}

void UndoJournal::expectWrite(const undo::Entry& entry) {
  if (met_ >= entries_) failUnentered(entry);
  std::size_t at = std::size_t{met_ - readBackFirst_} * undo::kEntrySize;
  // True on the first call, when readBack_ is empty, and again after each batch. With the default
  // buffer a batch is 65536 / 268 = 244 entries, so entry 244 gives 244 * 268 = 65392, the batch's
  // size, and the next batch is read.
  if (at >= readBack_.size()) {
    readBackEntries();
    at = 0;
  }
  const std::string_view held = std::string_view(readBack_).substr(at, undo::kEntrySize);
  if (held != undo::encodeEntry(entry)) failUnentered(entry);
  ++met_;
}

void UndoJournal::readBackEntries() {
  // At least one entry, even for a buffer smaller than an entry, and no more than remain: of 300
  // entries, the second batch holds 56.
  const std::size_t count = std::min<std::size_t>(
      std::max<std::size_t>(bufferBytes_ / undo::kEntrySize, 1), entries_ - met_);
  readBack_.resize(count * undo::kEntrySize);
  readBackFirst_ = met_;
  const std::uint64_t offset = firstEntry_ + std::uint64_t{met_} * undo::kEntrySize;
  const HostFiles::Transferred read = host_.readAt(handle_, offset, std::span<char>(readBack_));
  if (read.error != HostError::kNone) fail(transferFailure(read.error), "reading it back");
  // Cut short meanwhile: what the pass would check its writes against is gone.
  if (read.count < readBack_.size()) {
    failWithReason(failure::kPathFileAccessError, "reading it back", "it ends early");
  }
}

void UndoJournal::expectNoMoreWrites() {
  if (met_ == entries_) return;
  failure_ = hostName_ +
             ": the repair did not make every write the undo file holds: another "
             "program changed NOTES2.DAT since the undo file was made";
  raiseFailure(kWriteNotInTheUndoFile);
}

std::optional<std::string> UndoJournal::discard() {
  // Closed first, since some hosts refuse to remove an open file.
  close();
  const HostError error = host_.remove(hostName_);
  const bool gone = error == HostError::kNone || error == HostError::kNotFound ||
                    error == HostError::kPathNotFound;
  if (!gone) {
    return "morvanel: " + hostName_ +
           ": could not remove the undo file that was never completed: " +
           hostErrorWords(refusalOf(host_, error));
  }
  // A refused flush is not told: the file is gone, and its removal reaches the disk in the
  // host's own time; only a power cut before then brings back a file that -u and -z refuse.
  host_.flushDirectoryOf(hostName_);
  return std::nullopt;
}

void UndoJournal::writeNext(std::string_view bytes) {
  checksum_.add(bytes);
  toWrite_.append(bytes);
  length_ += bytes.size();
  if (toWrite_.size() >= bufferBytes_) writeOut();
}

void UndoJournal::writeOut() {
  if (toWrite_.empty()) return;
  // The buffer holds the file's tail: after the 12 opening bytes, length_ is 12 and the offset 12
  // - 12 = 0.
  writeAt(length_ - toWrite_.size(), toWrite_);
  toWrite_.clear();
}

void UndoJournal::writeAt(std::uint64_t offset, std::string_view bytes) {
  const HostFiles::Transferred written =
      host_.writeAt(handle_, offset, std::span<const char>(bytes.data(), bytes.size()));
  const bool diskFull = written.error == HostError::kDiskFull ||
                        (written.error == HostError::kNone && written.count < bytes.size());
  if (diskFull) {
    fail(failure::kDiskFull, "writing the undo file", written.error != HostError::kNone);
  }
  if (written.error != HostError::kNone) {
    fail(transferFailure(written.error), "writing the undo file");
  }
}

void UndoJournal::flush() {
  const HostError error = host_.flush(handle_);
  if (error != HostError::kNone) fail(flushFailure(error), "flushing the undo file to the disk");
}

void UndoJournal::fail(std::uint16_t number, std::string_view doing, bool hostRefused) {
  std::string reason = hostRefused ? host_.lastRefusalReason() : std::string();
  if (reason.empty()) reason = failureMessage(number);
  failWithReason(number, doing, reason);
}

void UndoJournal::failWithReason(std::uint16_t number, std::string_view doing,
                                 std::string_view reason) {
  failure_ = hostName_ + ": " + std::string(doing) + ": " + std::string(reason);
  raiseFailure(number);
}

void UndoJournal::failUnentered(const undo::Entry& entry) {
  failure_ = "notes record " + std::to_string(entry.recordNumber) + " (RIN " +
             std::to_string(entry.rin) +
             ") is not as the undo file has it: another program changed NOTES2.DAT since the "
             "undo file was made";
  raiseFailure(kWriteNotInTheUndoFile);
}

void UndoJournal::close() {
  if (!open_) return;
  // Cleared so that the destructor does not close the handle again after discard().
  open_ = false;
  host_.close(handle_);
}

}  // namespace morvanel
