#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace morvanel {

// Linux tells the holder of a lease that another program has opened the file by SIGIO, and lets
// that program in once the holder gives the lease back, or after /proc/sys/fs/lease-break-time
// (45 s by default) when it does not. The signal is handled: the handler notes that a program
// asked, when, and the break time then in force, with SA_RESTART, so no wait on the terminal and
// no transfer is cut short by it; from then on the holder looks at its leases before each write
// (kept_lease.h) and at the time left (leaseBreakTimeNear).
void watchLeaseBreaks();

namespace lease_watch_detail {
inline std::atomic<bool> asked{false};
inline std::atomic<unsigned> signals{0};
}  // namespace lease_watch_detail

// Whether another program has asked for a leased file since the watch began: one load of a flag,
// for it is read before every write.
inline bool leaseBreakAsked() {
  return lease_watch_detail::asked.load(std::memory_order_relaxed);
}

// How many times another program has asked for a leased file: the system begins each lease's
// break with this signal to its holder, so a lease seen as taken is as taken until it changes.
inline unsigned leaseBreakSignals() {
  return lease_watch_detail::signals.load();
}

// A lease's record read just before a write says whether the other program is still held back
// at that moment; the write follows it by microseconds, but the system may let the other program
// in within them, when the break time runs out just then. So a write is also refused once the
// time since the request comes within this margin of the break time. From then on this program
// writes nothing more, and a program that waits is let in by the close that ends the run (or by
// the system, at the break time) with no write of this one after it.
//
// The count is safe while it starts no later than the system's own, and counts no slower:
// - The clock is CLOCK_MONOTONIC: it counts what the kernel's break timer counts (jiffies, which
//   stand still while the machine is suspended, as CLOCK_MONOTONIC does), and goes on while the
//   process is stopped. CLOCK_BOOTTIME would be safe too, but would also count a suspension, and
//   stop a repair that the other program still waits the whole break time for.
// - The count starts when the handler runs, later than the request by the time the signal took
//   to be handled: microseconds on a running process, up to a scheduler's delay or a write held
//   by a slow disk. The margin covers these, and the kernel's tick (1 to 10 ms) by which the
//   break time may end early.
// - A process held by a stop signal (SIGSTOP, SIGTSTP) runs no handler until it is continued,
//   and the request may have come at any time during the stop. A request noted within a second
//   of a continue (SIGCONT) is therefore counted as old as the break time: the next write is
//   refused.
// - Each request is counted from its own signal, with the break time in force then (the setting
//   may be changed between two), and the earliest end counts: a later request (for the other
//   file, a writer after a reader) has a break time of its own.
// - Once the record has read BREAKING, it is read again only from the margin of the break time
//   counted from the lease's taking (kept_lease.h): the system ends a break only at the break
//   time, which no request comes early enough to reach before then. So a repair that another
//   program asks about costs a look at the clock per write, where it takes less than the break
//   time, and the record guards the long ones, where a late count matters.
// - The margin also ends the writes before a breaker that did not wait (an open with
//   O_NONBLOCK) can leave the record stale: the system ends a break whose time is over only
//   when it next looks, and until the next program that opens the file is let in at once, the
//   record still reads BREAKING.
// What is left: a process held between the look and the write for longer than the margin (a
// stop signal landing just there, a page fault stalled for seconds), and a process held by
// other means than a stop signal when the request comes (a debugger, a frozen control group),
// whose handler runs late with no continue to tell of it. In each the record still refuses
// every write once the other program is in, but for the write right after the look, and after
// a breaker that did not wait, the one right before the next program's open.
inline constexpr std::chrono::seconds kLeaseBreakMargin{2};

// Whether another program has asked and the time since a request has come within
// kLeaseBreakMargin of the break time in force when it asked; true at once when a request's time
// or the break time cannot be known. Never true while none has asked, nor with a break time of 0
// or less, with which the system lets no one in before the holder gives the lease back.
bool leaseBreakTimeNear();
// The same for the shortest of those break times, counted from `moment` on the watch's clock
// (leaseWatchTime) instead of from the requests: the taking of a lease, which no request for it
// can come before. Until then the system cannot have let another program in by itself.
bool leaseBreakTimeNearSince(std::int64_t moment);
std::int64_t leaseWatchTime();

// Forgets the request once no lease is kept any more: it was for a file that is closed.
void forgetLeaseBreakRequest();

// For the SIGCONT handler in force (only async-signal-safe calls): the process was continued
// after a stop, and a request that is noted with it may be older than its handler.
void noteContinuedForLeaseWatch();

// What the watch reads of the host, a seam for the tests: the time, in nanoseconds of
// CLOCK_MONOTONIC, and the file that holds the break time in seconds. Both are read by the
// signal handler, so `now` must be async-signal-safe.
struct LeaseWatchHost {
  std::int64_t (*now)();
  const char* breakTimeSetting;
};
LeaseWatchHost systemLeaseWatchHost();
void useLeaseWatchHost(const LeaseWatchHost& host);

}  // namespace morvanel
