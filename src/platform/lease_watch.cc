#include "platform/lease_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

namespace morvanel {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

void noteAsked(int) {
  lease_watch_detail::asked.store(true, std::memory_order_relaxed);
}

// The whole of a small file of the system's, or nothing when it cannot be read.
bool readWhole(const std::string& name, std::string& text) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  char bytes[1024];
  ssize_t count;
  while ((count = ::read(fd, bytes, sizeof bytes)) != 0) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    text.append(bytes, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return count == 0;
}

// A lease's line of fdinfo: "lock:\t1: LEASE  ACTIVE    WRITE 4242 00:2a:1234 0 EOF", or
// "BREAKING" with the type the break leads to (READ or UNLCK).
bool holds(const std::string& line, Keeping keeping) {
  std::istringstream words(line);
  std::string tag, number, kind, state, type;
  words >> tag >> number >> kind >> state >> type;
  if (tag != "lock:" || kind != "LEASE") return false;
  if (state == "BREAKING") return true;
  return state == "ACTIVE" && type == (keeping == Keeping::kWhole ? "WRITE" : "READ");
}

}  // namespace

void watchLeaseBreaks() {
  struct sigaction action = {};
  action.sa_handler = noteAsked;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGIO, &action, nullptr);
}

bool leaseHolds(int fd, Keeping keeping) {
  std::string record;
  if (!readWhole("/proc/self/fdinfo/" + std::to_string(fd), record)) return false;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    if (holds(line, keeping)) return true;
  }
  return false;
}

}  // namespace morvanel
