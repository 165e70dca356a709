/*
 * Appends an undo file piece by piece at length_, feeding the same bytes to a running checksum,
 * and later compares the repair's writes with what was stored. The header must precede the
 * entries, as it fixes the offset from which they are read back, and complete() must follow the
 * last of them, as it puts the trailer there. Failures are raised, except in create(), which
 * returns the host's reason instead.
 */
#include "app/undo_journal.h"

#include <span>

#include "runtime/failuretrap/failure.h"
#include "runtime/recordfile/host_refusals.h"

namespace morvanel {
namespace {

// A write of the repair that the first walk did not make: the notes file was changed by another
// program in between.
constexpr std::uint16_t kWriteNotInTheUndoFile = failure::kPathFileAccessError;

}  // namespace

UndoJournal::Creation UndoJournal::create(HostFiles& host, const std::string& hostName) {
  const HostFiles::Opened opened = host.createExclusive(hostName);
  if (opened.error != HostError::kNone) return {nullptr, host.lastRefusalReason()};
  std::unique_ptr<UndoJournal> journal(new UndoJournal(host, hostName, opened.handle));
  try {
    journal->writeNext(undo::encodeOpening());
  } catch (const Failure&) {
    // Taken before discard(), whose own host calls could replace the last refusal.
    std::string reason = host.lastRefusalReason();
    journal->discard();
    return {nullptr, std::move(reason)};
  }
  return {std::move(journal), {}};
}

UndoJournal::UndoJournal(HostFiles& host, std::string hostName, HostFiles::Handle handle)
    : host_(host), hostName_(std::move(hostName)), handle_(handle) {}

UndoJournal::~UndoJournal() {
  close();
}

void UndoJournal::writeHeader(std::string_view notesPath, std::uint64_t notesLength) {
  writeNext(undo::encodeHeaderRest(notesPath, notesLength));
  firstEntry_ = length_;
}

void UndoJournal::append(const undo::Entry& entry) {
  writeNext(undo::encodeEntry(entry));
  ++entries_;
}

void UndoJournal::complete() {
  writeNext(undo::encodeTrailerWithChecksum(entries_, checksum_));
  // The trailer must reach the device before the state says complete; otherwise a crash could
  // leave a file marked complete without its end.
  flush();
  // Overwrites the state in place through writeAt, so neither length_ nor the checksum changes:
  // the checksum covers the opening as first written, with the state still being written.
  writeAt(undo::kStateOffset, undo::encodeCompleteState());
  flush();
  const HostError error = host_.flushDirectoryOf(hostName_);
  if (error != HostError::kNone) raiseFailure(flushFailure(error));
  complete_ = true;
}

void UndoJournal::expectWrite(const undo::Entry& entry) {
  const std::string expected = undo::encodeEntry(entry);
  std::string held(expected.size(), '\0');
  // Past the last entry lies the trailer, so nothing is read there and the check below refuses the
  // write.
  if (met_ < entries_) {
    // Entries have one fixed size, so the third (met_ = 2) starts two sizes after the first.
    const std::uint64_t offset = firstEntry_ + std::uint64_t{met_} * undo::kEntrySize;
    const HostFiles::Transferred read = host_.readAt(handle_, offset, std::span<char>(held));
    if (read.error != HostError::kNone) raiseFailure(transferFailure(read.error));
    // A short read leaves held shorter than expected, so it counts as a mismatch.
    held.resize(read.count);
  }
  if (met_ >= entries_ || held != expected) raiseFailure(kWriteNotInTheUndoFile);
  ++met_;
}

void UndoJournal::expectNoMoreWrites() const {
  if (met_ != entries_) raiseFailure(kWriteNotInTheUndoFile);
}

void UndoJournal::discard() {
  close();
  host_.remove(hostName_);
}

void UndoJournal::writeNext(std::string_view bytes) {
  writeAt(length_, bytes);
  // Reached only when the write succeeded, so a failed one leaves checksum and length as they
  // were.
  checksum_.add(bytes);
  length_ += bytes.size();
}

void UndoJournal::writeAt(std::uint64_t offset, std::string_view bytes) {
  const HostFiles::Transferred written =
      host_.writeAt(handle_, offset, std::span<const char>(bytes.data(), bytes.size()));
  // A write that reports no error but takes fewer bytes is treated as a full disk.
  const bool diskFull = written.error == HostError::kDiskFull ||
                        (written.error == HostError::kNone && written.count < bytes.size());
  if (diskFull) raiseFailure(failure::kDiskFull);
  if (written.error != HostError::kNone) raiseFailure(transferFailure(written.error));
}

void UndoJournal::flush() {
  const HostError error = host_.flush(handle_);
  if (error != HostError::kNone) raiseFailure(flushFailure(error));
}

void UndoJournal::close() {
  // Lets the destructor run after discard() without closing the handle twice.
  if (!open_) return;
  open_ = false;
  host_.close(handle_);
}

}  // namespace morvanel
