#pragma once

#include <cstdint>
#include <optional>

#include "runtime/recordfile/host_files.h"

namespace morvanel {

// Where a lease this process took stands, as the system records it.
enum class LeaseState {
  kHeld,      // as it was taken: no other program has asked
  kBreaking,  // another program asked and still waits in its open, or did not wait
  kLetGo,     // gone, or lowered to a read lease on a file kept whole: the other program was let
              // in; also when the record cannot be read
};

// The lease on one open file, and the system's record of it (/proc/self/fdinfo/FD), looked at
// only once another program has asked (lease_watch.h). The record is opened at the first look
// and kept open with the lease: each look reads it again from its start, in one read.
//
// F_GETLEASE alone cannot tell: from the request on it answers with the type the break is
// heading to, the same as once the break is over. It is asked first all the same, until the
// lease is found breaking: a lease it gives as taken is held, with no record read, and is not
// looked at again until the next request's signal, without which no lease begins to break. The
// record is read, rather than the break time counted from the signal alone: it is the system's
// own answer at the moment of the write, whatever befell this process since the request, and a
// breaker that did not wait counts for nothing until another program actually comes in or the
// break time nears. A lease found breaking can only end, by this program or at the system's
// break time; so its record is read again only once that time, counted from the lease's taking,
// is within the margin (lease_watch.h): before, the system cannot have ended the break.
class KeptLease {
 public:
  // `takenAt`: leaseWatchTime() from before the lease was taken.
  KeptLease(int handle, Keeping keeping, std::int64_t takenAt)
      : handle_(handle), keeping_(keeping), takenAt_(takenAt) {}
  ~KeptLease();
  KeptLease(KeptLease&& other) noexcept;
  KeptLease& operator=(KeptLease&& other) noexcept;
  KeptLease(const KeptLease&) = delete;
  KeptLease& operator=(const KeptLease&) = delete;

  int handle() const { return handle_; }
  LeaseState look();

 private:
  LeaseState recordedState();

  int handle_;
  Keeping keeping_;
  std::int64_t takenAt_;
  int record_ = -1;  // the record's descriptor, from the first look on
  // What the last look found (nothing before the first), and how many requests had been
  // signalled before it.
  std::optional<LeaseState> found_;
  unsigned signalsBefore_ = 0;
};

}  // namespace morvanel
