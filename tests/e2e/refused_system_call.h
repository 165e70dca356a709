#pragma once

#include <linux/filter.h>

#include <utility>
#include <vector>

namespace morvanel::e2e {

// A seccomp filter that makes one system call of a child process fail with an error number,
// as a full disk or a failing device would: the program meets the refusal in the real call, not
// at a seam of its own. Built before the fork; installed in the child between fork and exec.
class RefusedSystemCall {
 public:
  // The system call by its name ("fdatasync", "pwrite64"). Throws std::runtime_error when the
  // filter cannot be built.
  RefusedSystemCall(const char* systemCall, int errorNumber)
      : RefusedSystemCall({{systemCall, errorNumber}}) {}
  // Several calls, each with its error number.
  explicit RefusedSystemCall(const std::vector<std::pair<const char*, int>>& refusals);

  // In the child (only async-signal-safe calls): from here on, in this process and whatever it
  // executes, the call fails. Exits with 125 when the filter is not taken.
  void installInChild() const;

 private:
  std::vector<sock_filter> program_;
};

}  // namespace morvanel::e2e
