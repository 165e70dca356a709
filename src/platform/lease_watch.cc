#include "platform/lease_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace morvanel {
namespace {

using Nanoseconds = std::int64_t;

constexpr Nanoseconds kPerSecond = 1'000'000'000;
constexpr Nanoseconds kMargin = kLeaseBreakMargin.count() * kPerSecond;
// How close to a continue a request is taken to have waited out the stop.
constexpr Nanoseconds kNearContinue = kPerSecond;
// A time not known: a request's, when it may have come during a stop; a continue's, before the
// first. As the moment the system may let another program in: at any time.
constexpr Nanoseconds kUnknown = std::numeric_limits<Nanoseconds>::min();
// The break time with which the system never lets the other program in by itself; as a moment,
// never.
constexpr Nanoseconds kNever = std::numeric_limits<Nanoseconds>::max();

static_assert(std::atomic<Nanoseconds>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free,
              "the signal handlers need lock-free values");

Nanoseconds monotonicNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Nanoseconds{now.tv_sec} * kPerSecond + now.tv_nsec;
}

constexpr char kSystemSetting[] = "/proc/sys/fs/lease-break-time";

std::atomic<Nanoseconds (*)()> clockInUse{monotonicNow};
std::atomic<const char*> settingInUse{kSystemSetting};

// Set by the handler before the flag, read after it. The system holds the breaker of each
// request back for the break time in force at that request: the earliest end of them all, and
// the shortest of those times.
std::atomic<Nanoseconds> letInFrom{kNever};
std::atomic<Nanoseconds> shortestBreakTime{kNever};
std::atomic<Nanoseconds> lastAskedAt{kUnknown};
std::atomic<Nanoseconds> continuedAt{kUnknown};

Nanoseconds now() {
  return clockInUse.load()();
}

// The break time the setting holds, in the handler (only async-signal-safe calls): a number of
// seconds and a line end. 0 when it cannot be read: the other program may be let in at any time.
Nanoseconds settingsBreakTime() {
  const int fd = open(settingInUse.load(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32];
  const ssize_t count = read(fd, text, sizeof text);
  close(fd);
  if (count <= 0 || count == sizeof text) return 0;
  const ssize_t first = text[0] == '-' ? 1 : 0;
  constexpr ssize_t kMostDigits = 10;  // an int's
  Nanoseconds seconds = 0;
  ssize_t at = first;
  for (; at < count && at - first < kMostDigits && text[at] >= '0' && text[at] <= '9'; ++at)
    seconds = seconds * 10 + (text[at] - '0');
  if (at == first || (at < count && text[at] != '\n')) return 0;
  if (first == 1 || seconds == 0) return kNever;
  return seconds * kPerSecond;
}

bool withinASecond(Nanoseconds earlier, Nanoseconds later) {
  return earlier != kUnknown && later != kUnknown && later - earlier < kNearContinue &&
         earlier - later < kNearContinue;
}

void lowerTo(std::atomic<Nanoseconds>& value, Nanoseconds lower) {
  Nanoseconds current = value.load();
  while (lower < current && !value.compare_exchange_weak(current, lower)) {
  }
}

void noteAsked(int) {
  const int savedErrno = errno;
  ++lease_watch_detail::signals;
  const Nanoseconds at = now();
  const Nanoseconds allowed = settingsBreakTime();
  lastAskedAt.store(at);
  lowerTo(shortestBreakTime, allowed);
  lowerTo(letInFrom, allowed == kNever ? kNever : at + allowed);
  lease_watch_detail::asked.store(true);
  // After the flag, so that a continue noted meanwhile is seen here or sees the request.
  if (withinASecond(continuedAt.load(), at)) letInFrom.store(kUnknown);
  errno = savedErrno;
}

void noteContinued(int) {
  noteContinuedForLeaseWatch();
}

void handle(int signalNumber, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signalNumber, &action, nullptr);
}

// A continue is noted by whichever handler SIGCONT has: the terminal's, which notes it here
// too, or this one where there is none.
void watchContinues() {
  struct sigaction current = {};
  if (sigaction(SIGCONT, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0) return;
  if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN) {
    handle(SIGCONT, noteContinued);
  }
}

}  // namespace

void watchLeaseBreaks() {
  watchContinues();
  handle(SIGIO, noteAsked);
}

void noteContinuedForLeaseWatch() {
  const Nanoseconds at = now();
  continuedAt.store(at);
  if (lease_watch_detail::asked.load() && withinASecond(lastAskedAt.load(), at)) {
    letInFrom.store(kUnknown);
  }
}

bool leaseBreakTimeNear() {
  if (!leaseBreakAsked()) return false;
  const Nanoseconds from = letInFrom.load();
  if (from == kNever) return false;
  return from == kUnknown || now() >= from - kMargin;
}

bool leaseBreakTimeNearSince(std::int64_t moment) {
  if (!leaseBreakAsked()) return false;
  const Nanoseconds allowed = shortestBreakTime.load();
  if (allowed == kNever) return false;
  return now() - moment >= allowed - kMargin;
}

std::int64_t leaseWatchTime() {
  return now();
}

void forgetLeaseBreakRequest() {
  lease_watch_detail::asked.store(false);
  letInFrom.store(kNever);
  shortestBreakTime.store(kNever);
  lastAskedAt.store(kUnknown);
}

LeaseWatchHost systemLeaseWatchHost() {
  return {monotonicNow, kSystemSetting};
}

void useLeaseWatchHost(const LeaseWatchHost& host) {
  clockInUse.store(host.now);
  settingInUse.store(host.breakTimeSetting);
}

}  // namespace morvanel
