/*
 * Gathers appended bytes in a buffer, hands them to one exclusively created host file, and turns
 * the host's refusals into raised failures with words kept for the user. flush() covers only bytes
 * already handed over, so writeOut() has to come first. Refused writes and flushes pass through
 * fail(), which stores its words before raising; whoever catches the Failure collects them with
 * takeFailure().
 */
#include "app/user_files/created_file.h"

#include <algorithm>

#include "app/diagnostics/host_error_words.h"
#include "runtime/failuretrap/failure.h"
#include "runtime/recordfile/host_refusals.h"

namespace morvanel {

CreatedFile::Creation CreatedFile::create(HostFiles& host, const std::string& hostName,
                                          std::string kind, std::size_t bufferBytes) {
  const HostFiles::Opened opened = host.createExclusive(hostName);
  // No object is built on a refusal, so no destructor runs on a handle that was never opened.
  if (opened.error != HostError::kNone) return {nullptr, host.lastRefusalReason()};
  // A bufferBytes of 0 becomes 1: each non-empty append then goes straight to the host.
  return {
      std::unique_ptr<CreatedFile>(new CreatedFile(host, hostName, std::move(kind), opened.handle,
                                                   std::max<std::size_t>(bufferBytes, 1))),
      {}};
}

CreatedFile::CreatedFile(HostFiles& host, std::string hostName, std::string kind,
                         HostFiles::Handle handle, std::size_t bufferBytes)
    : host_(host),
      hostName_(std::move(hostName)),
      kind_(std::move(kind)),
      handle_(handle),
      bufferBytes_(bufferBytes) {}

CreatedFile::~CreatedFile() {
  // Closing does not write the buffer out: bytes still in toWrite_ are lost unless writeOut() ran
  // before.
  close();
}

void CreatedFile::writeOut() {
  if (toWrite_.empty()) return;
  // length_ already counts the buffered bytes, so the buffer starts that much earlier: with 70,000
  // appended and 4,464 still held, it goes to offset 65,536.
  writeAt(length_ - toWrite_.size(), toWrite_);
  // Reached only when the write succeeded; after a raised failure the buffer keeps its bytes.
  toWrite_.clear();
}

void CreatedFile::writeAt(std::uint64_t offset, std::string_view bytes) {
  const HostFiles::Transferred written =
      host_.writeAt(handle_, offset, std::span<const char>(bytes.data(), bytes.size()));
  const std::string doing = "writing " + kind_;
  // A short count without an error also means a full disk: 60 of 100 bytes taken, say. The host
  // then has no reason to give, so fail() is told not to ask for one.
  const bool diskFull = written.error == HostError::kDiskFull ||
                        (written.error == HostError::kNone && written.count < bytes.size());
  if (diskFull) fail(failure::kDiskFull, doing, written.error != HostError::kNone);
  if (written.error != HostError::kNone) fail(transferFailure(written.error), doing);
}

HostFiles::Transferred CreatedFile::readAt(std::uint64_t offset, std::span<char> bytes) {
  return host_.readAt(handle_, offset, bytes);
}

void CreatedFile::flush() {
  const HostError error = host_.flush(handle_);
  if (error != HostError::kNone) fail(flushFailure(error), "flushing " + kind_ + " to the disk");
}

void CreatedFile::flushDirectory() {
  const HostError error = host_.flushDirectoryOf(hostName_);
  if (error != HostError::kNone) fail(flushFailure(error), "flushing its directory to the disk");
}

std::optional<std::string> CreatedFile::discard() {
  close();
  const HostError error = host_.remove(hostName_);
  const bool gone = error == HostError::kNone || error == HostError::kNotFound ||
                    error == HostError::kPathNotFound;
  if (!gone) {
    return "morvanel: " + hostName_ + ": could not remove " + kind_ +
           " that was never completed: " + hostErrorWords(refusalOf(host_, error));
  }
  // A refused flush is not told: the file is gone, and its removal reaches the disk in the
  // host's own time; only a power cut before then brings the file back.
  host_.flushDirectoryOf(hostName_);
  return std::nullopt;
}

void CreatedFile::fail(std::uint16_t number, std::string_view doing, bool hostRefused) {
  std::string reason = hostRefused ? host_.lastRefusalReason() : std::string();
  if (reason.empty()) reason = failureMessage(number);
  failWithReason(number, doing, reason);
}

void CreatedFile::failWithReason(std::uint16_t number, std::string_view doing,
                                 std::string_view reason) {
  failInWords(number, hostName_ + ": " + std::string(doing) + ": " + std::string(reason));
}

void CreatedFile::failInWords(std::uint16_t number, std::string words) {
  failure_ = std::move(words);
  raiseFailure(number);
}

void CreatedFile::close() {
  if (!open_) return;
  // Cleared first, so the destructor after discard() does not close the handle again.
  open_ = false;
  host_.close(handle_);
}

}  // namespace morvanel
