/*
 * Holds the two translations from errno to HostError against tables: hostErrorOf for file
 * operations in general and transferErrorOf for positioned reads and writes. The tables split the
 * codes into those on which both agree, those that mean something only in a transfer, and those
 * that neither names. A new errno in the translation belongs in the table that matches its
 * behaviour.
 */
#include "platform/host_error_codes.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace morvanel {
namespace {

// The name is kept beside the number only for the failure trace, where a bare errno would say
// little.
struct ErrnoRow {
  int errorNumber;
  const char* name;
  HostError cause;
};

// Every errno the host files tell apart, with the cause the record files get for it.
constexpr ErrnoRow kNamedErrnos[] = {
    {ENOENT, "ENOENT", HostError::kNotFound},
    {ENOTDIR, "ENOTDIR", HostError::kPathNotFound},
    {EACCES, "EACCES", HostError::kAccessDenied},
    {EPERM, "EPERM", HostError::kAccessDenied},
    {ETXTBSY, "ETXTBSY", HostError::kLockedOrShared},
    {EBUSY, "EBUSY", HostError::kLockedOrShared},
    {EAGAIN, "EAGAIN", HostError::kLockedOrShared},
    {EROFS, "EROFS", HostError::kReadOnlyFileSystem},
    {EISDIR, "EISDIR", HostError::kNotRegularFile},
    {EMFILE, "EMFILE", HostError::kNoHandles},
    {ENFILE, "ENFILE", HostError::kNoHandles},
    {ENOSPC, "ENOSPC", HostError::kDiskFull},
    {EDQUOT, "EDQUOT", HostError::kDiskFull},
    {EFBIG, "EFBIG", HostError::kDiskFull},
    {ENOMEDIUM, "ENOMEDIUM", HostError::kNotReady},
    {EMEDIUMTYPE, "EMEDIUMTYPE", HostError::kMediaError},
    {EUCLEAN, "EUCLEAN", HostError::kMediaError},
    {EBADMSG, "EBADMSG", HostError::kMediaError},
    {EIO, "EIO", HostError::kDeviceError},
    {ENXIO, "ENXIO", HostError::kDeviceError},
    {ENODEV, "ENODEV", HostError::kDeviceError},
};

// The codes a positioned read or write gives for an offset the file cannot have.
constexpr ErrnoRow kPositionErrnos[] = {
    {EINVAL, "EINVAL", HostError::kPositionOutOfReach},
    {EOVERFLOW, "EOVERFLOW", HostError::kPositionOutOfReach},
    {ESPIPE, "ESPIPE", HostError::kPositionOutOfReach},
};

// Codes the host files do not name: no cause of their own.
constexpr int kUnnamedErrnos[] = {0, EINTR, ELOOP, ENAMETOOLONG, ENOMEM, EEXIST, 9999};

// Several codes share a cause, such as ENOSPC, EDQUOT and EFBIG for a full disk, so the cause
// cannot be turned back into an errno.
TEST(HostErrorCodes, EveryNamedErrnoHasItsCauseInEveryOperation) {
  for (const ErrnoRow& row : kNamedErrnos) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hostErrorOf(row.errorNumber), row.cause);
    EXPECT_EQ(transferErrorOf(row.errorNumber), row.cause);
  }
}

// The only rows on which the two functions differ: EINVAL is kPositionOutOfReach from
// transferErrorOf but kOther from hostErrorOf, where it can have reasons unrelated to an offset.
TEST(HostErrorCodes, AnOffsetOutOfReachIsATransfersOwnCause) {
  for (const ErrnoRow& row : kPositionErrnos) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(transferErrorOf(row.errorNumber), row.cause);
    EXPECT_EQ(hostErrorOf(row.errorNumber), HostError::kOther) << "outside a transfer";
  }
}

// Errno 0 is among them: it gives kOther and not a value for success, so callers have to know that
// a call failed before they ask for its cause.
TEST(HostErrorCodes, AnErrnoNamedNowhereIsOther) {
  for (int errorNumber : kUnnamedErrnos) {
    SCOPED_TRACE(errorNumber);
    EXPECT_EQ(hostErrorOf(errorNumber), HostError::kOther);
    EXPECT_EQ(transferErrorOf(errorNumber), HostError::kOther);
  }
}

}  // namespace
}  // namespace morvanel
