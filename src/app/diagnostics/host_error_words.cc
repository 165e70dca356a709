/*
 * Pairs a host error code with the host's own words for it, and picks the text to show. The words
 * are fetched when the refusal is captured and travel with the code, so they can be shown later,
 * after other file calls. Where there are none, a fixed phrase for the code is used.
 */
#include "app/diagnostics/host_error_words.h"

namespace morvanel {

// To be called before another operation on `files`, since it asks for the last refusal's reason.
// kNone returns without asking, so the words of an earlier refusal cannot be attached to a short
// transfer.
HostRefusal refusalOf(HostFiles& files, HostError error) {
  if (error == HostError::kNone) return {error, {}};
  return {error, files.lastRefusalReason()};
}

std::string hostErrorWords(const HostRefusal& refusal) {
  return refusal.reason.empty() ? hostErrorWords(refusal.error) : refusal.reason;
}

// kOther, and a value outside the listed ones, falls through to the general words at the end, so
// the result is never empty.
std::string hostErrorWords(HostError error) {
  switch (error) {
    case HostError::kNone:
      return "the file ended early";  // a transfer cut short without an error
    case HostError::kNotFound:
      return "no such file";
    case HostError::kPathNotFound:
      return "no such directory";
    case HostError::kAccessDenied:
      return "permission denied";
    case HostError::kLockedOrShared:
      return "locked or in use by another program";
    case HostError::kNoLongerKept:
      return "let to another program that asked for it";
    case HostError::kReadOnlyFileSystem:
      return "read-only file system";
    case HostError::kNotRegularFile:
      return "not a regular file";
    case HostError::kNoHandles:
      return "too many open files";
    case HostError::kDirectoryFull:
      return "no room in the directory";
    case HostError::kDiskFull:
      return "no space left on device";
    case HostError::kPositionOutOfReach:
      return "position out of reach";
    case HostError::kNotReady:
      return "no medium in the drive";
    case HostError::kMediaError:
      return "the medium cannot be read";
    case HostError::kDeviceError:
      return "input/output error";
    case HostError::kOther:
      break;
  }
  return "refused by the system";
}

}  // namespace morvanel
