#include "platform/descriptor_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace morvanel {

WriteOutcome writeFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(std::size_t(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, -1);
      continue;
    }
    return written < 0 && errno == EPIPE ? WriteOutcome::kPipeClosed : WriteOutcome::kFailed;
  }
  return WriteOutcome::kWritten;
}

}  // namespace morvanel
