#include "platform/descriptor_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace morvanel {

int writeFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(std::size_t(written));
      continue;
    }
    if (written == 0) return EIO;  // a device that takes nothing: it cannot take the rest
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, -1);
      continue;
    }
    return errno;
  }
  return 0;
}

}  // namespace morvanel
