#pragma once

#include <string_view>

namespace morvanel {

// Writes every byte, going on after interruptions and partial writes, and waiting for room
// when the descriptor is non-blocking. Returns 0 when all was written, else the errno of the
// write that failed (EPIPE for a closed pipe, EIO for a terminal that went away, ENOSPC...).
int writeFully(int fd, std::string_view bytes);

}  // namespace morvanel
