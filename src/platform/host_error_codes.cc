#include "platform/host_error_codes.h"

#include <cerrno>

namespace morvanel {

HostError hostErrorOf(int errorNumber) {
  switch (errorNumber) {
    case ENOENT:
      return HostError::kNotFound;
    case ENOTDIR:
      return HostError::kPathNotFound;
    case EACCES:
    case EPERM:
      return HostError::kAccessDenied;
    case ETXTBSY:  // a program is running from the file
    case EBUSY:
    case EAGAIN:  // a lease or a mandatory lock of another program
      return HostError::kLockedOrShared;
    case EROFS:
      return HostError::kReadOnlyFileSystem;
    case EISDIR:
      return HostError::kNotRegularFile;
    case EMFILE:
    case ENFILE:
      return HostError::kNoHandles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file cannot grow any further on this medium
      return HostError::kDiskFull;
    case ENOMEDIUM:
      return HostError::kNotReady;
    case EMEDIUMTYPE:
    case EUCLEAN:  // a damaged file system
    case EBADMSG:  // a checksum that does not match
      return HostError::kMediaError;
    case EIO:
    case ENXIO:
    case ENODEV:
      return HostError::kDeviceError;
    default:
      return HostError::kOther;
  }
}

HostError transferErrorOf(int errorNumber) {
  switch (errorNumber) {
    case EINVAL:
    case EOVERFLOW:
    case ESPIPE:
      return HostError::kPositionOutOfReach;
    default:
      return hostErrorOf(errorNumber);
  }
}

}  // namespace morvanel
