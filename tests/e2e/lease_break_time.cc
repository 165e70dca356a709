#include "e2e/lease_break_time.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace morvanel::e2e {
namespace {

constexpr char kSetting[] = "/proc/sys/fs/lease-break-time";

bool writeSetting(const std::string& value) {
  const int fd = ::open(kSetting, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  return ::close(fd) == 0 && written;
}

std::string readSetting() {
  char bytes[32] = {};
  const int fd = ::open(kSetting, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  const ssize_t count = ::read(fd, bytes, sizeof bytes - 1);
  ::close(fd);
  return count > 0 ? std::string(bytes, static_cast<std::size_t>(count)) : "";
}

// The watcher, in the child: nothing but the pipe's other end kept, no signal from the test's
// terminal or process group; waits until the guard goes or this process ends, then puts the
// value back.
[[noreturn]] void watch(int wait, const std::string& saved) {
  ::setsid();
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    ::signal(signalNumber, SIG_IGN);
  ::close_range(0, static_cast<unsigned>(wait) - 1, 0);
  ::close_range(static_cast<unsigned>(wait) + 1, UINT_MAX, 0);
  char byte;
  while (::read(wait, &byte, 1) < 0 && errno == EINTR) {
  }
  ::_exit(writeSetting(saved) ? 0 : 1);
}

}  // namespace

LoweredLeaseBreakTime::LoweredLeaseBreakTime(int seconds) {
  // A setting of the whole machine, which every other program's leases live by meanwhile: only
  // a run of the tests that asks for it changes it.
  const char* asked = std::getenv(kAskingVariable);
  if (asked == nullptr || std::string_view(asked) != "1") {
    refusal_ = std::string(kSetting) + " is a setting of the whole machine, left alone unless " +
               kAskingVariable + "=1 asks for it to be lowered (.ci/run asks)";
    return;
  }
  const std::string saved = readSetting();
  if (::geteuid() != 0 || saved.empty() || !writeSetting(saved)) {
    refusal_ = std::string(kSetting) +
               " cannot be changed here: only root may, where /proc/sys "
               "is writable";
    return;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    refusal_ = std::string("no pipe for the watcher: ") + std::strerror(errno);
    return;
  }
  watcher_ = ::fork();
  if (watcher_ == 0) watch(ends[0], saved);
  ::close(ends[0]);
  release_ = ends[1];
  if (watcher_ < 0 || !writeSetting(std::to_string(seconds))) {
    refusal_ = std::string(kSetting) + " could not be lowered";
  }
}

LoweredLeaseBreakTime::~LoweredLeaseBreakTime() {
  if (release_ < 0) return;
  const char now = 'r';  // also with children of the test still holding the pipe
  [[maybe_unused]] const auto written = ::write(release_, &now, 1);
  ::close(release_);
  if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
}

}  // namespace morvanel::e2e
