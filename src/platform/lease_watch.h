#pragma once

#include <atomic>

#include "runtime/recordfile/host_files.h"

namespace morvanel {

// Linux tells the holder of a lease that another program has opened the file by SIGIO, and lets
// that program in once the holder gives the lease back, or after /proc/sys/fs/lease-break-time
// (45 s by default) when it does not. The signal is handled: the handler only notes that a
// program asked, with SA_RESTART, so no wait on the terminal and no transfer is cut short by it,
// and from then on the holder looks at its leases before each write.
void watchLeaseBreaks();

namespace lease_watch_detail {
inline std::atomic<bool> asked{false};
}  // namespace lease_watch_detail

// Whether another program has asked for a leased file since the watch began: one load of a flag,
// for it is read before every write.
inline bool leaseBreakAsked() {
  return lease_watch_detail::asked.load(std::memory_order_relaxed);
}

// Whether the lease this process took on the descriptor still holds every other program back,
// as the system's own record of it tells (/proc/self/fdinfo/FD): while it is active as taken, or
// breaking (the other program still waits in its open). Not once it is gone or lowered to a read
// lease (the other program was let in), nor when that record cannot be read.
//
// The record is read, rather than the break time counted from the signal: it is the system's
// own answer at the moment of the write, whatever befell this process since the request (held
// by SIGSTOP, when no handler runs, or slow to be scheduled, which a count taken from the
// handler cannot see), and a breaker that did not wait (an open with O_NONBLOCK) counts for
// nothing until another program actually comes in. F_GETLEASE cannot tell: from the request on
// it answers with the type the break is heading to.
bool leaseHolds(int fd, Keeping keeping);

}  // namespace morvanel
