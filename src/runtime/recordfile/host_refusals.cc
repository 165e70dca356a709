#include "runtime/recordfile/host_refusals.h"

#include <optional>

#include "runtime/failuretrap/failure.h"

namespace morvanel {
namespace {

// Causes that raise the same failure whatever the operation: another program's lock or its claim
// on a file kept to this one, a write-protected medium, and the device errors that are never put to
// the user as a question.
std::optional<std::uint16_t> failureOfCause(HostError error) {
  switch (error) {
    case HostError::kLockedOrShared:
    case HostError::kNoLongerKept:
    case HostError::kReadOnlyFileSystem:
      return failure::kPermissionDenied;
    case HostError::kNotReady:
      return failure::kDiskNotReady;
    case HostError::kMediaError:
      return failure::kDiskMediaError;
    case HostError::kDeviceError:
      return failure::kDeviceIoError;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool refusesAccess(HostError error) {
  return error == HostError::kAccessDenied || error == HostError::kLockedOrShared ||
         error == HostError::kReadOnlyFileSystem;
}

std::uint16_t openForReadingFailure(HostError error) {
  if (auto cause = failureOfCause(error)) return *cause;
  switch (error) {
    case HostError::kPathNotFound:
      return failure::kPathNotFound;
    case HostError::kAccessDenied:
    case HostError::kNotRegularFile:  // a directory named as a file
      return failure::kPathFileAccessError;
    default:  // the file missing, no free handle, and every other refusal
      return failure::kFileNotFound;
  }
}

std::uint16_t openRecordFileFailure(HostError error) {
  if (auto cause = failureOfCause(error)) return *cause;
  switch (error) {
    case HostError::kPathNotFound:
      return failure::kPathNotFound;
    case HostError::kNotFound:  // gone again right after it was created, or between attempts
      return failure::kFileNotFound;
    default:  // access refused, a directory named as a file, no free handle, and the rest
      return failure::kPathFileAccessError;
  }
}

std::uint16_t createFailure(HostError error) {
  if (auto cause = failureOfCause(error)) return *cause;
  switch (error) {
    case HostError::kDirectoryFull:
      return failure::kTooManyFiles;
    case HostError::kNotFound:
    case HostError::kPathNotFound:
      return failure::kFileNotFound;
    default:
      return failure::kPathFileAccessError;
  }
}

std::uint16_t transferFailure(HostError error) {
  if (auto cause = failureOfCause(error)) return *cause;
  if (error == HostError::kPositionOutOfReach) return failure::kBadRecordNumber;
  return failure::kPathFileAccessError;
}

std::uint16_t flushFailure(HostError error) {
  switch (error) {
    case HostError::kDiskFull:
      return failure::kDiskFull;
    case HostError::kReadOnlyFileSystem:
      return failure::kPermissionDenied;
    default:  // the device's own error, and every cause the program cannot mend
      return failure::kDeviceIoError;
  }
}

std::uint16_t missingAccessFailure(HostError refusal) {
  // A medium that cannot be written is the write-protected disk; a handle without the access
  // is refused like a read-only file.
  return refusal == HostError::kReadOnlyFileSystem ? failure::kPermissionDenied
                                                   : failure::kPathFileAccessError;
}

}  // namespace morvanel
