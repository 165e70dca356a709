#include "platform/kept_lease.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/lease_watch.h"

namespace morvanel {
namespace {

// A regular file's record holds its position, flags, mount and inode, and one line per lock or
// lease of this open file: far less than this. One that does not fit is not read.
constexpr std::size_t kRecordLimit = 4096;

// The next word of the text, blanks and tabs skipped; the text left after it.
std::string_view takeWord(std::string_view& text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    text = {};
    return {};
  }
  const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
  const std::string_view word = text.substr(start, end - start);
  text.remove_prefix(end);
  return word;
}

// A lease's line of the record: "lock:\t1: LEASE  ACTIVE    WRITE 4242 00:2a:1234 0 EOF", or
// "BREAKING" with the type the break leads to (READ or UNLCK). Nothing for another line.
std::optional<LeaseState> stateOf(std::string_view line, Keeping keeping) {
  if (takeWord(line) != "lock:") return std::nullopt;
  takeWord(line);  // the lock's number
  if (takeWord(line) != "LEASE") return std::nullopt;
  const std::string_view state = takeWord(line);
  const std::string_view type = takeWord(line);
  if (state == "BREAKING") return LeaseState::kBreaking;
  if (state == "ACTIVE" && type == (keeping == Keeping::kWhole ? "WRITE" : "READ")) {
    return LeaseState::kHeld;
  }
  return std::nullopt;
}

int openRecord(int handle) {
  const std::string name = "/proc/self/fdinfo/" + std::to_string(handle);
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The whole record, read from its start; nothing when it cannot be read.
std::optional<std::string_view> readRecord(int record, char (&text)[kRecordLimit]) {
  ssize_t count;
  do {
    count = ::pread(record, text, sizeof text, 0);
  } while (count < 0 && errno == EINTR);
  if (count <= 0 || static_cast<std::size_t>(count) == sizeof text) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(count));
}

}  // namespace

KeptLease::~KeptLease() {
  if (record_ >= 0) ::close(record_);
}

KeptLease::KeptLease(KeptLease&& other) noexcept
    : handle_(other.handle_),
      keeping_(other.keeping_),
      takenAt_(other.takenAt_),
      record_(std::exchange(other.record_, -1)),
      found_(other.found_),
      signalsBefore_(other.signalsBefore_) {}

KeptLease& KeptLease::operator=(KeptLease&& other) noexcept {
  if (this != &other) {
    if (record_ >= 0) ::close(record_);
    handle_ = other.handle_;
    keeping_ = other.keeping_;
    takenAt_ = other.takenAt_;
    record_ = std::exchange(other.record_, -1);
    found_ = other.found_;
    signalsBefore_ = other.signalsBefore_;
  }
  return *this;
}

LeaseState KeptLease::look() {
  if (found_ == LeaseState::kBreaking && !leaseBreakTimeNearSince(takenAt_)) return *found_;
  const unsigned signals = leaseBreakSignals();  // before the look: one during it is the next's
  if (found_ == LeaseState::kHeld && signals == signalsBefore_) return *found_;
  signalsBefore_ = signals;
  const int taken = keeping_ == Keeping::kWhole ? F_WRLCK : F_RDLCK;
  // A lease found breaking can only end, and only the record tells when.
  if (found_ != LeaseState::kBreaking && ::fcntl(handle_, F_GETLEASE) == taken) {
    found_ = LeaseState::kHeld;
  } else {
    found_ = recordedState();
  }
  return *found_;
}

LeaseState KeptLease::recordedState() {
  if (record_ < 0) record_ = openRecord(handle_);
  if (record_ < 0) return LeaseState::kLetGo;
  char bytes[kRecordLimit];
  std::optional<std::string_view> text = readRecord(record_, bytes);
  if (!text) return LeaseState::kLetGo;
  while (!text->empty()) {
    const std::size_t end = std::min(text->find('\n'), text->size());
    if (const auto state = stateOf(text->substr(0, end), keeping_)) return *state;
    text->remove_prefix(std::min(end + 1, text->size()));
  }
  return LeaseState::kLetGo;
}

}  // namespace morvanel
