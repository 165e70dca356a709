#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

#include "platform/kept_lease.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

// The host's files on Linux. Only regular files are opened: a directory, FIFO, device or socket
// under the name is refused before any open, so nothing can block or take the terminal. Reads
// and writes are positioned, one request for the whole run of bytes, repeated only when the
// host transfers part of it or is interrupted.
class PosixHostFiles : public HostFiles {
 public:
  std::optional<std::string> currentDirectory() override;
  std::string resolve(const std::vector<NameComponent>& components) override;
  Opened open(const std::string& hostName, FileAccess access) override;
  HostError create(const std::string& hostName) override;
  Transferred readAt(Handle handle, std::uint64_t offset, std::span<char> bytes) override;
  Transferred writeAt(Handle handle, std::uint64_t offset, std::span<const char> bytes) override;
  Size size(Handle handle) override;
  HostError flush(Handle handle) override;
  HostError close(Handle handle) override;
  // A lease on the open file, given back with its close. The signal by which the system tells
  // the holder that another program wants the file is watched from then on (lease_watch.h).
  HostError keepToThisProgram(Handle handle, Keeping keeping) override;
  bool isStillKept(Handle handle) override;
  Opened createExclusive(const std::string& hostName) override;
  HostError remove(const std::string& hostName) override;
  HostError flushDirectoryOf(const std::string& hostName) override;
  // The system's message for the error number of the last call that failed.
  std::string lastRefusalReason() override;

 private:
  // A write from its first request on, whose result is `first`: the rest of a partial transfer,
  // a request again after an interruption, or the refusal.
  [[gnu::cold, gnu::noinline]] Transferred writeOn(Handle handle, std::uint64_t offset,
                                                   std::span<const char> bytes, ssize_t first);
  // A transfer's refusal, out of line and cold: the transfers' loops are run for every record.
  [[gnu::cold, gnu::noinline]] Transferred refusedTransfer(int errorNumber, std::size_t done);
  // A creation's refusal: a full medium is no room for the directory entry.
  HostError refusedCreation(int errorNumber, const std::string& hostName);
  // Remembers the error number behind a refusal (0: a refusal the system gave no number for)
  // and passes the refusal on.
  HostError refused(HostError error, int errorNumber) {
    lastErrorNumber_ = errorNumber;
    return error;
  }

  // Once another program has asked for a kept file: whether a write through the handle may be
  // made, which it may unless the handle's file is kept and a file kept is no longer.
  [[gnu::cold, gnu::noinline]] bool mayWriteOnceAsked(Handle handle);
  KeptLease* keptOf(Handle handle);

  // Whether the open file is one createExclusive created during this run.
  bool isCreatedHere(const struct stat& status) const;
  void forgetCreated(const struct stat& status);

  int lastErrorNumber_ = 0;
  // What tells a file apart on the host, whatever its name: the device and the inode.
  struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
  };
  // The files createExclusive created during this run, until remove takes their last name: a
  // name that would resolve to one of them (a case-blind match, a link) resolves as if it were
  // not there, and an open that meets one all the same finds it missing: it is a file of the
  // user's own naming, never the one looked for. Names cannot tell this; the identity can.
  // Looked up when a name is resolved and at an open, never per record.
  std::vector<Identity> createdHere_;
  // The handles kept from other programs, until their close.
  std::vector<KeptLease> kept_;
};

}  // namespace morvanel
