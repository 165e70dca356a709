#pragma once

#include <sys/types.h>

#include <string>

namespace morvanel::e2e {

// /proc/sys/fs/lease-break-time, how long Linux holds another program back from a leased file,
// lowered for the life of the guard: a setting of the whole system. The value it had is put back
// by a watcher process as the guard goes, and also when this process ends without it going (a
// crash, a kill): the watcher waits on a pipe that only this process keeps open, in a session of
// its own. Tests that lease files must not run beside it (RESOURCE_LOCK lease_break_time).
// Nothing is read or written unless the environment asks for it: kAskingVariable set to 1.
class LoweredLeaseBreakTime {
 public:
  static constexpr char kAskingVariable[] = "MORVANEL_TEST_LOWER_LEASE_BREAK_TIME";

  explicit LoweredLeaseBreakTime(int seconds);
  ~LoweredLeaseBreakTime();
  LoweredLeaseBreakTime(const LoweredLeaseBreakTime&) = delete;
  LoweredLeaseBreakTime& operator=(const LoweredLeaseBreakTime&) = delete;

  // Why the setting was not lowered (not asked for, not root, a system that does not let it be
  // written); empty when it was.
  const std::string& refusal() const { return refusal_; }

 private:
  std::string refusal_;
  pid_t watcher_ = -1;
  int release_ = -1;  // the pipe's end that this process keeps
};

}  // namespace morvanel::e2e
