/*
 * Stands between the program and a real host: it records calls, can refuse them on request and
 * passes the rest on. Calls that can be refused go through reach first, which counts the call,
 * runs an action set for that count and takes the next queued refusal. The result is then noted as
 * the last reason where it applies, and added to calls_, which the tests read back through
 * callsOf. The handles kept for this program are tracked by host name, so that a test can end a
 * keeping and see later writes fail.
 */
#include "support/fault_injecting_files.h"

#include <algorithm>

namespace morvanel::testing {

// The names are looked up by the numeric value of the error, so their order must follow that of
// HostError and the two must change together.
std::string injectedReason(HostError error) {
  static constexpr const char* kNames[] = {
      "none",       "not found",   "path not found", "access denied",  "locked or shared",
      "read-only",  "not regular", "no handles",     "directory full", "disk full",
      "past reach", "not ready",   "media error",    "device error",   "no longer kept",
      "other"};
  return std::string("injected refusal: ") + kNames[static_cast<int>(error)];
}

// Call this straight after the host call, while the real host's reason still belongs to it. An
// injected error gets a made-up text and an injected kNone clears the reason; a real success
// leaves the earlier reason standing.
void FaultInjectingFiles::noteReason(const std::optional<Refusal>& refusal, HostError error) {
  if (refusal) {
    lastReason_ = error == HostError::kNone ? std::string() : injectedReason(error);
  } else if (error != HostError::kNone) {
    lastReason_ = real_.lastRefusalReason();
  }
}

std::string FaultInjectingFiles::lastRefusalReason() {
  return lastReason_;
}

// Refusals queue up per kind of call and each is used once. `transferred` is how many bytes a read
// or write still carries before it fails; other calls ignore it.
void FaultInjectingFiles::failNext(HostCall call, HostError error, std::size_t transferred) {
  refusals_[call].push_back({error, transferred});
}

// Counts start at 1 for the first call of a kind. The action runs before the queue is looked at,
// so a refusal it queues with failNext already applies to this very call.
std::optional<FaultInjectingFiles::Refusal> FaultInjectingFiles::reach(HostCall call) {
  const auto action = actions_.find({call, ++counts_[call]});
  if (action != actions_.end()) action->second();
  auto& queue = refusals_[call];
  if (queue.empty()) return std::nullopt;
  const Refusal refusal = queue.front();
  queue.pop_front();
  return refusal;
}

// Returns copies in call order, so a result stays valid while further calls are recorded.
std::vector<HostCallRecord> FaultInjectingFiles::callsOf(HostCall call) const {
  std::vector<HostCallRecord> found;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(found),
               [call](const HostCallRecord& entry) { return entry.call == call; });
  return found;
}

// Refused writes are included, with the offset they asked for.
std::vector<std::uint64_t> FaultInjectingFiles::writtenOffsets() const {
  std::vector<std::uint64_t> offsets;
  for (const HostCallRecord& entry : callsOf(HostCall::kWrite))
    offsets.push_back(entry.offset);
  return offsets;
}

// Any refusal gives nullopt: the queued error itself is not passed on, and the last reason stays
// as it was. A failed call is recorded with an empty name.
std::optional<std::string> FaultInjectingFiles::currentDirectory() {
  std::optional<std::string> directory;
  if (reach(HostCall::kCurrentDirectory)) {
    directory = std::nullopt;
  } else {
    directory = workingDirectorySet_ ? workingDirectory_ : real_.currentDirectory();
  }
  HostCallRecord entry(HostCall::kCurrentDirectory);
  entry.hostName = directory.value_or("");
  record(std::move(entry));
  return directory;
}

// Does not go through reach, so a resolve is recorded but can be neither refused nor given an
// action.
std::string FaultInjectingFiles::resolve(const std::vector<NameComponent>& components) {
  std::string hostName = real_.resolve(components);
  HostCallRecord entry(HostCall::kResolve);
  entry.hostName = hostName;
  record(std::move(entry));
  return hostName;
}

// A refused open does not touch the real host and returns the handle -1, so there is nothing to
// close after it.
HostFiles::Opened FaultInjectingFiles::open(const std::string& hostName, FileAccess access) {
  Opened opened{HostError::kNone, -1};
  const auto refusal = reach(HostCall::kOpen);
  if (refusal) {
    opened.error = refusal->error;
  } else {
    opened = real_.open(hostName, access);
  }
  noteReason(refusal, opened.error);
  HostCallRecord entry(HostCall::kOpen);
  entry.hostName = hostName;
  entry.access = access;
  entry.handle = opened.handle;
  entry.error = opened.error;
  record(std::move(entry));
  return opened;
}

HostError FaultInjectingFiles::create(const std::string& hostName) {
  const auto refusal = reach(HostCall::kCreate);
  const HostError error = refusal ? refusal->error : real_.create(hostName);
  noteReason(refusal, error);
  HostCallRecord entry(HostCall::kCreate);
  entry.hostName = hostName;
  entry.error = error;
  record(std::move(entry));
  return error;
}

// Keeps both what was asked and what was carried: a write of 256 bytes cut short at 44 has length
// 256, count 44 and 44 bytes. For a read this must run after the transfer, when the buffer holds
// what arrived.
void FaultInjectingFiles::recordTransfer(HostCall call, Handle handle, std::uint64_t offset,
                                         std::span<const char> bytes,
                                         const Transferred& transferred) {
  HostCallRecord entry(call);
  entry.handle = handle;
  entry.offset = offset;
  entry.length = bytes.size();
  entry.error = transferred.error;
  entry.count = transferred.count;
  const std::size_t carried = std::min(transferred.count, bytes.size());
  entry.bytes.assign(bytes.data(), carried);
  record(std::move(entry));
}

HostFiles::Transferred FaultInjectingFiles::readAt(Handle handle, std::uint64_t offset,
                                                   std::span<char> bytes) {
  Transferred read{HostError::kNone, 0};
  const auto refusal = reach(HostCall::kRead);
  if (refusal) {
    // first() must not be given more than the span holds, hence the limit. On "abcdefgh", a read
    // at offset 4 refused after 2 bytes really delivers "ef" and then reports the injected error.
    const std::size_t part = std::min(refusal->transferred, bytes.size());
    read.count = real_.readAt(handle, offset, bytes.first(part)).count;
    read.error = refusal->error;
  } else {
    read = real_.readAt(handle, offset, bytes);
  }
  noteReason(refusal, read.error);
  recordTransfer(HostCall::kRead, handle, offset, bytes, read);
  return read;
}

// kept_ maps handles to host names and the ended keepings are listed by name, so the names join
// the two.
bool FaultInjectingFiles::anyKeepingEnded() const {
  return std::any_of(kept_.begin(), kept_.end(),
                     [this](const auto& kept) { return keepingEnded_.count(kept.second) > 0; });
}

HostFiles::Transferred FaultInjectingFiles::writeAt(Handle handle, std::uint64_t offset,
                                                    std::span<const char> bytes) {
  Transferred written{HostError::kNone, 0};
  std::optional<Refusal> refusal = reach(HostCall::kWrite);
  // Once the keeping of one kept file has ended, writes to all kept files are refused, not just to
  // that file. A refusal queued by the test comes first, and files that are not kept are
  // unaffected.
  if (!refusal && kept_.count(handle) > 0 && anyKeepingEnded()) {
    refusal = Refusal{HostError::kNoLongerKept, 0};
  }
  if (refusal) {
    const std::size_t part = std::min(refusal->transferred, bytes.size());
    // With nothing to carry the real host is left alone, so a plain refusal cannot change the
    // file.
    written.count = part == 0 ? 0 : real_.writeAt(handle, offset, bytes.first(part)).count;
    written.error = refusal->error;
  } else {
    written = real_.writeAt(handle, offset, bytes);
  }
  noteReason(refusal, written.error);
  recordTransfer(HostCall::kWrite, handle, offset, bytes, written);
  return written;
}

HostFiles::Size FaultInjectingFiles::size(Handle handle) {
  Size size{HostError::kNone, 0};
  const auto refusal = reach(HostCall::kSize);
  if (refusal) {
    size.error = refusal->error;
  } else {
    size = real_.size(handle);
  }
  noteReason(refusal, size.error);
  HostCallRecord entry(HostCall::kSize);
  entry.handle = handle;
  entry.error = size.error;
  record(std::move(entry));
  return size;
}

HostError FaultInjectingFiles::flush(Handle handle) {
  const auto refusal = reach(HostCall::kFlush);
  const HostError error = refusal ? refusal->error : real_.flush(handle);
  noteReason(refusal, error);
  HostCallRecord entry(HostCall::kFlush);
  entry.handle = handle;
  entry.error = error;
  record(std::move(entry));
  return error;
}

// The handle leaves kept_ at once, because the system may give the same number to the next file
// opened.
HostError FaultInjectingFiles::close(Handle handle) {
  kept_.erase(handle);
  const auto refusal = reach(HostCall::kClose);
  // The real close happens even when a refusal is injected; otherwise the descriptor would stay
  // open, as callers treat a failed close as done.
  const HostError closed = real_.close(handle);
  const HostError error = refusal ? refusal->error : closed;
  noteReason(refusal, error);
  HostCallRecord entry(HostCall::kClose);
  entry.handle = handle;
  entry.error = error;
  record(std::move(entry));
  return error;
}

// A handle enters kept_ only if the keeping succeeded, whether the real host or an injected kNone
// said so.
HostError FaultInjectingFiles::keepToThisProgram(Handle handle, Keeping keeping) {
  const auto refusal = reach(HostCall::kKeep);
  const HostError error = refusal ? refusal->error : real_.keepToThisProgram(handle, keeping);
  noteReason(refusal, error);
  if (error == HostError::kNone) {
    // Searches from the latest call back, because handle numbers are used again and an older open
    // may name another file. If no matching record is left, the name is empty.
    const auto opened = std::find_if(calls_.rbegin(), calls_.rend(), [handle](const auto& call) {
      return (call.call == HostCall::kOpen || call.call == HostCall::kCreateExclusive) &&
             call.handle == handle;
    });
    kept_[handle] = opened != calls_.rend() ? opened->hostName : std::string();
  }
  HostCallRecord entry(HostCall::kKeep);
  entry.handle = handle;
  entry.keeping = keeping;
  entry.error = error;
  record(std::move(entry));
  return error;
}

// Holds only while the handle is kept, its name is not among the ended keepings and the real host
// agrees; the real host is asked last. The record shows that the question was put, not the answer.
bool FaultInjectingFiles::isStillKept(Handle handle) {
  const auto kept = kept_.find(handle);
  const bool still =
      kept != kept_.end() && keepingEnded_.count(kept->second) == 0 && real_.isStillKept(handle);
  HostCallRecord entry(HostCall::kStillKept);
  entry.handle = handle;
  record(std::move(entry));
  return still;
}

HostFiles::Opened FaultInjectingFiles::createExclusive(const std::string& hostName) {
  Opened opened{HostError::kNone, -1};
  const auto refusal = reach(HostCall::kCreateExclusive);
  if (refusal) {
    opened.error = refusal->error;
  } else {
    opened = real_.createExclusive(hostName);
  }
  noteReason(refusal, opened.error);
  HostCallRecord entry(HostCall::kCreateExclusive);
  entry.hostName = hostName;
  // Recorded as read-write, since the call itself takes no access. keepToThisProgram also finds
  // the file's name through this record.
  entry.access = FileAccess::kReadWrite;
  entry.handle = opened.handle;
  entry.error = opened.error;
  record(std::move(entry));
  return opened;
}

// A refused remove leaves the file in place.
HostError FaultInjectingFiles::remove(const std::string& hostName) {
  const auto refusal = reach(HostCall::kRemove);
  const HostError error = refusal ? refusal->error : real_.remove(hostName);
  noteReason(refusal, error);
  HostCallRecord entry(HostCall::kRemove);
  entry.hostName = hostName;
  entry.error = error;
  record(std::move(entry));
  return error;
}

HostError FaultInjectingFiles::flushDirectoryOf(const std::string& hostName) {
  const auto refusal = reach(HostCall::kFlushDirectory);
  const HostError error = refusal ? refusal->error : real_.flushDirectoryOf(hostName);
  noteReason(refusal, error);
  HostCallRecord entry(HostCall::kFlushDirectory);
  entry.hostName = hostName;
  entry.error = error;
  record(std::move(entry));
  return error;
}

}  // namespace morvanel::testing
