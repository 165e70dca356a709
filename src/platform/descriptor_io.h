#pragma once

#include <cstddef>
#include <string_view>

namespace morvanel {

enum class WriteOutcome {
  kWritten,
  kPipeClosed,  // EPIPE: nobody reads any more
  kFailed,      // EIO (a terminal that went away), ENOSPC and every other error
};

// Writes every byte, going on after interruptions and partial writes, and waiting for room
// when the descriptor is non-blocking.
WriteOutcome writeFully(int fd, std::string_view bytes);

}  // namespace morvanel
