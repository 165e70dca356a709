#include "platform/posix_host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codepage437.h"
#include "platform/host_error_codes.h"
#include "platform/lease_watch.h"

namespace morvanel {
namespace {

static_assert(sizeof(off_t) >= 8, "record offsets reach 4 GiB");

// Never wait on a FIFO or a device, never take a terminal as the controlling one, never leak
// into a child process.
constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr mode_t kOrdinaryPermissions = 0666;   // less the process's umask
constexpr mode_t kOwnerOnlyPermissions = 0600;  // the umask can only take from these

int accessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::kReadOnly:
      return O_RDONLY;
    case FileAccess::kWriteOnly:
      return O_WRONLY;
    case FileAccess::kReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

int openRetrying(const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// fsync or fdatasync, again when interrupted.
int syncRetrying(int (*sync)(int), int fd) {
  int result;
  do {
    result = sync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

bool isNonRegularFile(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool isDirectory(const std::string& name) {
  struct stat status;
  return ::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string parentOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : name.substr(0, slash);
}

// "No such file" names both a missing file and a missing directory on its path.
HostError refusalOfOpen(int errorNumber, const std::string& name) {
  if (errorNumber == ENOENT) {
    return isDirectory(parentOf(name)) ? HostError::kNotFound : HostError::kPathNotFound;
  }
  if (isNonRegularFile(name)) return HostError::kNotRegularFile;
  return hostErrorOf(errorNumber);
}

char upperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameIgnoringCase(std::string_view entry, std::string_view normal) {
  return entry.size() == normal.size() &&
         std::equal(entry.begin(), entry.end(), normal.begin(),
                    [](char a, char b) { return upperLetter(a) == b; });
}

bool entryExists(const std::string& name) {
  struct stat status;
  return ::lstat(name.c_str(), &status) == 0;
}

// Whether the entry at the path is one the run made for the user, never to be found as another.
using OwnFileTest = std::function<bool(const std::string& path)>;

// The first, in byte order, of the directory's entries that match the normal form, the run's
// own files left out; none when there is none or the directory cannot be read.
std::optional<std::string> entryIgnoringCase(const std::string& directory, std::string_view normal,
                                             const OwnFileTest& isOwn) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  const std::string prefix = directory == "/" ? "" : directory;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == ".." || !sameIgnoringCase(name, normal)) continue;
    if (found && name >= *found) continue;
    if (!isOwn(prefix + '/' + std::string(name))) found = std::string(name);
  }
  return found;
}

// The forms a component's text may have on the host, the likeliest first: typed text is in code
// page 437 and the host's names are UTF-8, but a host name may also be in bytes that are not
// UTF-8 and were typed as they are.
std::vector<std::string> hostForms(const NameComponent& component, const std::string& text) {
  if (component.inHostBytes) return {text};
  std::string utf8;
  appendCp437AsUtf8Text(utf8, text);
  if (utf8 == text) return {text};
  return {utf8, text};
}

// The host's spelling of a component in a directory: its own spelling first, then ignoring the
// case of the letters a to z. Nothing when the directory holds no such entry but the run's own
// files.
std::optional<std::string> hostSpelling(const std::string& directory,
                                        const NameComponent& component, const OwnFileTest& isOwn) {
  const std::string prefix = directory == "/" ? "" : directory;
  for (const std::string& spelling : hostForms(component, component.spelling)) {
    const std::string path = prefix + '/' + spelling;
    if (entryExists(path) && !isOwn(path)) return spelling;
  }
  for (const std::string& normal : hostForms(component, component.normal)) {
    if (auto match = entryIgnoringCase(directory, normal, isOwn)) return match;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PosixHostFiles::currentDirectory() {
  std::string directory(256, '\0');
  while (::getcwd(directory.data(), directory.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;  // removed, or not reachable from the root
    directory.resize(directory.size() * 2);
  }
  directory.resize(directory.find('\0'));
  return directory;
}

// A file the run made for the user is passed over as if it were not there: the name then
// resolves as it would without it, and the file is never found as the one looked for.
std::string PosixHostFiles::resolve(const std::vector<NameComponent>& components) {
  const OwnFileTest isOwn = [this](const std::string& path) {
    struct stat status;
    return !createdHere_.empty() && ::stat(path.c_str(), &status) == 0 && isCreatedHere(status);
  };
  std::string path;
  bool searching = true;  // no point in looking inside a directory that is not there
  for (std::size_t i = 0; i < components.size(); ++i) {
    const NameComponent& component = components[i];
    std::optional<std::string> spelling;
    if (searching) spelling = hostSpelling(path.empty() ? "/" : path, component, isOwn);
    if (!spelling) {
      // A file to be created in a directory that is there gets the upper-case name.
      const bool toBeCreated = searching && i + 1 == components.size();
      searching = false;
      spelling = hostForms(component, toBeCreated ? component.normal : component.spelling).front();
    }
    path += '/';
    path += *spelling;
  }
  return path.empty() ? "/" : path;
}

HostFiles::Opened PosixHostFiles::open(const std::string& hostName, FileAccess access) {
  // Judged before the open, so that no FIFO, device or socket is ever opened.
  // A directory has the system's own words ("Is a directory"); a device, a FIFO or a socket
  // has none.
  if (isNonRegularFile(hostName)) {
    return {refused(HostError::kNotRegularFile, isDirectory(hostName) ? EISDIR : 0), -1};
  }
  const int fd = openRetrying(hostName, accessFlags(access) | kOpenFlags);
  if (fd < 0) {
    const int errorNumber = errno;
    return {refused(refusalOfOpen(errorNumber, hostName), errorNumber), -1};
  }
  struct stat status;
  HostError error = HostError::kNone;
  int errorNumber = 0;
  if (::fstat(fd, &status) != 0) {
    errorNumber = errno;
    error = hostErrorOf(errorNumber);
  } else if (!S_ISREG(status.st_mode)) {
    error = HostError::kNotRegularFile;  // replaced under its name since it was judged
    errorNumber = S_ISDIR(status.st_mode) ? EISDIR : 0;
  } else if (isCreatedHere(status)) {
    // As if it were missing: the file is the user's undo or broken-notes file, not the one the
    // name was meant to find, and a file this run made is never read or kept as another.
    error = HostError::kNotFound;
    errorNumber = ENOENT;
  }
  if (error == HostError::kNone) return {HostError::kNone, fd};
  ::close(fd);
  return {refused(error, errorNumber), -1};
}

HostError PosixHostFiles::create(const std::string& hostName) {
  // Exclusive, so that a dangling link is not followed to create a file elsewhere.
  const int fd =
      openRetrying(hostName, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, kOrdinaryPermissions);
  if (fd < 0) {
    if (errno == EEXIST) return HostError::kNone;
    return refusedCreation(errno, hostName);
  }
  return close(fd);
}

HostFiles::Opened PosixHostFiles::createExclusive(const std::string& hostName) {
  const int fd = openRetrying(hostName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags,
                              kOwnerOnlyPermissions);
  if (fd < 0) return {refusedCreation(errno, hostName), -1};
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    // Unknown, it could be taken for a file looked for: it is not kept.
    const int errorNumber = errno;
    ::close(fd);
    ::unlink(hostName.c_str());
    return {refused(hostErrorOf(errorNumber), errorNumber), -1};
  }
  createdHere_.push_back({status.st_dev, status.st_ino});
  return {HostError::kNone, fd};
}

bool PosixHostFiles::isCreatedHere(const struct stat& status) const {
  return std::find(createdHere_.begin(), createdHere_.end(),
                   Identity{status.st_dev, status.st_ino}) != createdHere_.end();
}

void PosixHostFiles::forgetCreated(const struct stat& status) {
  std::erase(createdHere_, Identity{status.st_dev, status.st_ino});
}

HostError PosixHostFiles::refusedCreation(int errorNumber, const std::string& hostName) {
  if (errorNumber == ENOSPC || errorNumber == EDQUOT) {
    return refused(HostError::kDirectoryFull, errorNumber);
  }
  return refused(refusalOfOpen(errorNumber, hostName), errorNumber);
}

HostError PosixHostFiles::remove(const std::string& hostName) {
  struct stat status;
  const bool known = ::lstat(hostName.c_str(), &status) == 0;
  if (::unlink(hostName.c_str()) == 0) {
    // Its last name gone, a file created here can no longer be reached, and its inode may be
    // given to a file made after it: that one is not the run's.
    if (known && S_ISREG(status.st_mode) && status.st_nlink == 1) forgetCreated(status);
    return HostError::kNone;
  }
  const int errorNumber = errno;
  return refused(refusalOfOpen(errorNumber, hostName), errorNumber);
}

HostError PosixHostFiles::flushDirectoryOf(const std::string& hostName) {
  const std::size_t slash = hostName.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : parentOf(hostName);
  const int fd = openRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int errorNumber = errno;
    return refused(refusalOfOpen(errorNumber, directory), errorNumber);
  }
  const HostError error =
      syncRetrying(::fsync, fd) == 0 ? HostError::kNone : refused(hostErrorOf(errno), errno);
  ::close(fd);
  return error;
}

HostFiles::Transferred PosixHostFiles::readAt(Handle handle, std::uint64_t offset,
                                              std::span<char> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::pread(handle, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
    if (count < 0) {
      if (errno == EINTR) continue;
      return refusedTransfer(errno, done);
    }
    if (count == 0) break;  // the end of the file
    done += static_cast<std::size_t>(count);
  }
  return {HostError::kNone, done};
}

// The record goes whole in one request, as nearly always, and returns at once: what is left of
// it after a partial transfer, an interruption or a refusal is written on out of line.
HostFiles::Transferred PosixHostFiles::writeAt(Handle handle, std::uint64_t offset,
                                               std::span<const char> bytes) {
  if (leaseBreakAsked() && !mayWriteOnceAsked(handle)) {
    return {refused(HostError::kNoLongerKept, 0), 0};
  }
  const ssize_t count = ::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  if (count == static_cast<ssize_t>(bytes.size())) return {HostError::kNone, bytes.size()};
  return writeOn(handle, offset, bytes, count);
}

HostFiles::Transferred PosixHostFiles::writeOn(Handle handle, std::uint64_t offset,
                                               std::span<const char> bytes, ssize_t first) {
  std::size_t done = 0;
  for (ssize_t count = first;; count = ::pwrite(handle, bytes.data() + done, bytes.size() - done,
                                                static_cast<off_t>(offset + done))) {
    if (count < 0) {
      if (errno == EINTR) continue;
      return refusedTransfer(errno, done);
    }
    if (count == 0) return {refused(HostError::kDiskFull, ENOSPC), done};
    done += static_cast<std::size_t>(count);
    if (done >= bytes.size()) return {HostError::kNone, done};
  }
}

HostFiles::Size PosixHostFiles::size(Handle handle) {
  struct stat status;
  if (::fstat(handle, &status) != 0) return {refused(hostErrorOf(errno), errno), 0};
  return {HostError::kNone, static_cast<std::uint64_t>(status.st_size)};
}

HostError PosixHostFiles::flush(Handle handle) {
  // The data and the size that reads it back; times of access and change need not wait.
  if (syncRetrying(::fdatasync, handle) == 0) return HostError::kNone;
  return refused(hostErrorOf(errno), errno);
}

HostError PosixHostFiles::close(Handle handle) {
  const auto released =
      std::erase_if(kept_, [handle](const KeptLease& kept) { return kept.handle() == handle; });
  if (released > 0 && kept_.empty()) forgetLeaseBreakRequest();  // it was for a closed file
  // Interrupted, the descriptor is released all the same and must not be closed again.
  if (::close(handle) != 0 && errno != EINTR) return refused(hostErrorOf(errno), errno);
  return HostError::kNone;
}

HostError PosixHostFiles::keepToThisProgram(Handle handle, Keeping keeping) {
  // SIGIO, which a lease's holder is sent when another program opens the file, would end the
  // process by default; it is watched before the lease is asked for.
  watchLeaseBreaks();
  const int lease = keeping == Keeping::kWhole ? F_WRLCK : F_RDLCK;
  const std::int64_t takenAt = leaseWatchTime();
  if (::fcntl(handle, F_SETLEASE, lease) == 0) {
    kept_.emplace_back(handle, keeping, takenAt);
    return HostError::kNone;
  }
  // EAGAIN or EBUSY: another open of the file; EACCES: neither its owner nor allowed to lease
  // it; EINVAL, ENOLCK, ENOTSUP: a file system without leases.
  return refused(hostErrorOf(errno), errno);
}

KeptLease* PosixHostFiles::keptOf(Handle handle) {
  for (KeptLease& kept : kept_) {
    if (kept.handle() == handle) return &kept;
  }
  return nullptr;
}

bool PosixHostFiles::isStillKept(Handle handle) {
  KeptLease* kept = keptOf(handle);
  if (kept == nullptr) return false;
  if (!leaseBreakAsked()) return true;
  const LeaseState state = kept->look();
  return state == LeaseState::kHeld || (state == LeaseState::kBreaking && !leaseBreakTimeNear());
}

// Looked at just before the write, so that nothing but the write itself comes between; the
// clock last of all.
bool PosixHostFiles::mayWriteOnceAsked(Handle handle) {
  if (keptOf(handle) == nullptr) return true;  // the undo file, which no one else is waiting for
  bool breaking = false;
  for (KeptLease& kept : kept_) {
    const LeaseState state = kept.look();
    if (state == LeaseState::kLetGo) return false;
    breaking = breaking || state == LeaseState::kBreaking;
  }
  return !breaking || !leaseBreakTimeNear();
}

HostFiles::Transferred PosixHostFiles::refusedTransfer(int errorNumber, std::size_t done) {
  return {refused(transferErrorOf(errorNumber), errorNumber), done};
}

std::string PosixHostFiles::lastRefusalReason() {
  return lastErrorNumber_ == 0 ? std::string() : std::string(std::strerror(lastErrorNumber_));
}

}  // namespace morvanel
