#pragma once

#include <linux/filter.h>
#include <seccomp.h>

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace morvanel::testing {

// A seccomp filter that makes one system call of a child process fail with an error number,
// as a full disk or a failing device would: the program meets the refusal in the real call, not
// at a seam of its own. Built before the fork; installed in the child between fork and exec (or,
// in a test's child that runs the code itself, before the code).
class RefusedSystemCall {
 public:
  // The system call by its name ("fdatasync", "pwrite64"); with conditions on its arguments,
  // only the calls that meet them all are refused. An error number of 0 makes the call return 0
  // without being made. Throws std::runtime_error when the filter cannot be built.
  RefusedSystemCall(const char* systemCall, int errorNumber,
                    const std::vector<scmp_arg_cmp>& conditions = {})
      : RefusedSystemCall({{systemCall, errorNumber}}, conditions) {}
  // Several calls, each with its error number, and the conditions, if any, for each.
  explicit RefusedSystemCall(const std::vector<std::pair<const char*, int>>& refusals,
                             const std::vector<scmp_arg_cmp>& conditions = {});

  // In the child (only async-signal-safe calls): from here on, in this process and whatever it
  // executes, the call fails. Exits with 125 when the filter is not taken.
  void installInChild() const;

 private:
  std::vector<sock_filter> program_;
};

// A seccomp filter that holds one system call of a child process until the test lets it go:
// the program waits inside that very call, at a known point of its run, for as long as the test
// needs, with no timing involved. Built before the fork; installed in the child between fork and
// exec. Each call the child makes of it is held in turn, and the test can see which call it is:
// so it can also count the calls a run makes, holding and letting go each one.
class HeldSystemCall {
 public:
  // The call the child is held in: the process, the call's number and its arguments.
  struct Call {
    pid_t process = 0;
    int systemCall = -1;
    std::array<std::uint64_t, 6> arguments{};
  };

  // Throws std::runtime_error when the filter cannot be built. With conditions on its arguments,
  // only the calls that meet them all are held.
  explicit HeldSystemCall(const char* systemCall, const std::vector<scmp_arg_cmp>& conditions = {});
  // Several calls, every one of each held.
  explicit HeldSystemCall(const std::vector<const char*>& systemCalls);
  ~HeldSystemCall();
  HeldSystemCall(const HeldSystemCall&) = delete;
  HeldSystemCall& operator=(const HeldSystemCall&) = delete;

  // In the child (only async-signal-safe calls): the filter installed, its listener handed to
  // the test. Exits with 125 when the filter is not taken.
  void installInChild() const;

  // In the test: waits until the child is held in the call (in one of the calls); false when it
  // ends first or the deadline passes.
  bool waitForCall();
  // The call waitForCall found the child held in.
  const Call& heldCall() const { return held_; }
  // Lets the held call go on as the child made it; when a signal handled with SA_RESTART has
  // interrupted it meanwhile, the same call made again.
  void letGo();

 private:
  // The socket that hands the child's listener to the test.
  void openSocket();
  bool respond();

  std::vector<sock_filter> program_;
  int socket_[2] = {-1, -1};  // the test's end, the child's end
  int listener_ = -1;
  std::uint64_t heldId_ = 0;
  Call held_;
};

}  // namespace morvanel::testing
