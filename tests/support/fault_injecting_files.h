#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/recordfile/host_files.h"

namespace morvanel::testing {

// The reason an injected refusal gives: "injected refusal: disk full" for kDiskFull.
std::string injectedReason(HostError error);

enum class HostCall {
  kCurrentDirectory,
  kResolve,
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kSize,
  kFlush,
  kClose,
  kCreateExclusive,
  kRemove,
  kFlushDirectory,
  kKeep,
  kStillKept,
};

// One call that reached the host's files, with what it returned.
struct HostCallRecord {
  explicit HostCallRecord(HostCall kind) : call(kind) {}

  HostCall call;
  std::string hostName;  // open, create, createExclusive, remove, flushDirectory; resolve's result
  FileAccess access = FileAccess::kReadOnly;  // open
  HostFiles::Handle handle = -1;  // read, write, size, flush, close, keep; the result of an open
  Keeping keeping = Keeping::kWhole;  // keep
  std::uint64_t offset = 0;           // read, write
  std::size_t length = 0;             // read, write: the bytes asked for
  HostError error = HostError::kNone;
  std::size_t count = 0;  // read, write: the bytes transferred
  std::string bytes;      // read, write: the bytes transferred themselves
};

// Real files, through any HostFiles, with refusals injected on demand, actions run at chosen
// calls and every call recorded (with the access asked for at each open and each transfer's
// offset, length, count and bytes), so that a test can make the host refuse what it cannot be made
// to refuse for real, change the files under the program's feet, and say which records were read
// and written and how each file was opened.
class FaultInjectingFiles : public HostFiles {
 public:
  explicit FaultInjectingFiles(HostFiles& real) : real_(real) {}

  // The next call of the kind reports `error`; refusals of one kind queue up in order. A
  // refused open, creation, size, flush, keeping or working directory does not reach the real
  // files. A refused read or write first transfers `transferred` bytes for real; with kNone it is
  // a transfer cut short without an error. A refused close closes the real handle all the same.
  void failNext(HostCall call, HostError error, std::size_t transferred = 0);

  // Runs `action` just before the `nth` call (from 1) of the kind, before any refusal queued
  // for it is taken: another program changing the files meanwhile, or a refusal queued at the
  // moment it is wanted.
  void before(HostCall call, int nth, std::function<void()> action) {
    actions_[{call, nth}] = std::move(action);
  }

  // From now on the file under the host name, if kept, is kept no longer, as when another
  // program that asked for it has been let in: isStillKept says so for its handle, and every
  // write through a kept handle is refused with kNoLongerKept and reaches no file. From an action
  // set with before(), it takes the keeping away at any call.
  void endKeepingOf(const std::string& hostName) { keepingEnded_.insert(hostName); }

  // The working directory the service sees instead of the process's own; nothing: it cannot
  // be read.
  void setWorkingDirectory(std::optional<std::string> directory) {
    workingDirectory_ = std::move(directory);
    workingDirectorySet_ = true;
  }

  const std::vector<HostCallRecord>& calls() const { return calls_; }
  std::vector<HostCallRecord> callsOf(HostCall call) const;
  // The offsets of the writes that reached the files, in order.
  std::vector<std::uint64_t> writtenOffsets() const;
  void forgetCalls() { calls_.clear(); }

  std::optional<std::string> currentDirectory() override;
  std::string resolve(const std::vector<NameComponent>& components) override;
  Opened open(const std::string& hostName, FileAccess access) override;
  HostError create(const std::string& hostName) override;
  Transferred readAt(Handle handle, std::uint64_t offset, std::span<char> bytes) override;
  Transferred writeAt(Handle handle, std::uint64_t offset, std::span<const char> bytes) override;
  Size size(Handle handle) override;
  HostError flush(Handle handle) override;
  HostError close(Handle handle) override;
  HostError keepToThisProgram(Handle handle, Keeping keeping) override;
  bool isStillKept(Handle handle) override;
  Opened createExclusive(const std::string& hostName) override;
  HostError remove(const std::string& hostName) override;
  HostError flushDirectoryOf(const std::string& hostName) override;
  // An injected refusal's own reason, or the real files' for a refusal of theirs.
  std::string lastRefusalReason() override;

 private:
  struct Refusal {
    HostError error;
    std::size_t transferred;
  };
  // Counts the call, runs the action set for it and takes the refusal queued for its kind.
  std::optional<Refusal> reach(HostCall call);
  void record(HostCallRecord entry) { calls_.push_back(std::move(entry)); }
  void noteReason(const std::optional<Refusal>& refusal, HostError error);
  void recordTransfer(HostCall call, Handle handle, std::uint64_t offset,
                      std::span<const char> bytes, const Transferred& transferred);

  HostFiles& real_;
  std::map<HostCall, std::deque<Refusal>> refusals_;
  std::map<std::pair<HostCall, int>, std::function<void()>> actions_;
  std::map<HostCall, int> counts_;
  std::optional<std::string> workingDirectory_;
  bool workingDirectorySet_ = false;
  // Whether a file kept through the fake has had its keeping ended.
  bool anyKeepingEnded() const;
  std::vector<HostCallRecord> calls_;
  std::string lastReason_;
  std::map<Handle, std::string> kept_;  // the handles kept, by the names they were opened under
  std::set<std::string> keepingEnded_;
};

}  // namespace morvanel::testing
