#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/recordfile/file_name.h"

namespace morvanel {

// Why the host refused a file operation, in terms the record files can map onto their failure
// numbers. The host's own codes never get past its implementation of HostFiles.
enum class HostError {
  kNone,
  kNotFound,            // the file does not exist, though its directory does
  kPathNotFound,        // a directory of the path does not exist or is not a directory
  kAccessDenied,        // access refused for a cause other than another program's use
  kLockedOrShared,      // another program's lock, lease or use of the file refuses it
  kReadOnlyFileSystem,  // the medium cannot be written to: the write-protected disk
  kNotRegularFile,      // a directory, FIFO, device or socket under the file's name
  kNoHandles,           // no free handle, in the process or in the system
  kDirectoryFull,       // creating a file: no room for its directory entry
  kDiskFull,            // writing: the medium takes no more bytes
  kPositionOutOfReach,  // the offset of a read or write cannot be reached
  kNotReady,            // no medium in the drive
  kMediaError,          // the medium cannot be read: a damaged file system
  kDeviceError,         // any other input or output error of the device
  kNoLongerKept,        // writing: a file kept to this program was let to another one
  kOther,               // anything else, or a cause that cannot be learned
};

enum class FileAccess { kReadOnly, kWriteOnly, kReadWrite };

// How far an open file is kept from other programs while this one has it open.
enum class Keeping {
  kWhole,              // no other program may open it: for the writes
  kSharedWithReaders,  // others may open it to read only: for a run that writes nothing
};

// The host's files as the record files need them. Nothing here blocks: a file that is not a
// regular file is refused at the open instead of being opened.
class HostFiles {
 public:
  using Handle = int;

  struct Opened {
    HostError error;
    Handle handle;  // meaningful only without an error
  };
  struct Transferred {
    HostError error;
    std::size_t count;  // the bytes transferred, also when an error ended the transfer
  };
  struct Size {
    HostError error;
    std::uint64_t bytes;
  };

  virtual ~HostFiles() = default;

  // The process's working directory in the host's own bytes: an absolute, '/'-separated path.
  // Nothing when it cannot be read.
  virtual std::optional<std::string> currentDirectory() = 0;

  // The host's name of a file named by its components from the root. Each component is looked
  // up by its spelling first and then ignoring the case of the letters a to z; a last component
  // found neither way takes its normal (upper-case) form, the name a created file gets.
  virtual std::string resolve(const std::vector<NameComponent>& components) = 0;

  // Opens an existing regular file with the access asked for; never creates one. A file that
  // createExclusive created during this run and remove has not taken away, under whatever name
  // it is reached now, is refused as kNotFound: a file made for the user is never taken for one
  // the program looks for.
  virtual Opened open(const std::string& hostName, FileAccess access) = 0;
  // Creates an empty regular file with ordinary permissions and closes it again; a file that
  // has appeared under the name meanwhile counts as created.
  virtual HostError create(const std::string& hostName) = 0;

  // Reads up to bytes.size() bytes at the offset; fewer only at the end of the file or with an
  // error.
  virtual Transferred readAt(Handle handle, std::uint64_t offset, std::span<char> bytes) = 0;
  // Writes all the bytes at the offset, growing the file as needed; fewer only with an error.
  virtual Transferred writeAt(Handle handle, std::uint64_t offset, std::span<const char> bytes) = 0;
  virtual Size size(Handle handle) = 0;
  // Returns once the bytes written through the handle are on the device itself, not only
  // handed to the host, together with what is needed to read them back.
  virtual HostError flush(Handle handle) = 0;
  // The handle is released whatever the result.
  virtual HostError close(Handle handle) = 0;
  // Keeps the open file from other programs as asked until the handle is closed: another program
  // that opens it meanwhile waits in its open until then, and this one goes on undisturbed. The
  // handle must be the only one this program has open on the file, and read-only for
  // kSharedWithReaders. kLockedOrShared: another program has the file open (for writing, with
  // kSharedWithReaders), and nothing is kept; any other refusal leaves it unknown whether one has.
  // The other program is held back for a time of the host's only: once it has asked, every write
  // through a kept handle is made only while every file kept is still kept (isStillKept), and is
  // otherwise refused with kNoLongerKept before a byte is written. While none has asked, a write
  // costs nothing more.
  virtual HostError keepToThisProgram(Handle handle, Keeping keeping) = 0;
  // Whether the handle's file is kept as keepToThisProgram was asked: false once another program
  // that asked for it has been let in or may be let in at any moment (the host's time for holding
  // it back nearly over), when that cannot be learned, and for a file not kept.
  virtual bool isStillKept(Handle handle) = 0;

  // Creates a regular file that must not exist yet, a symbolic link under the name counting
  // as existing, readable and writable by its owner alone, and opens it for reading and
  // writing. The name is the host's own, relative to the working directory or absolute.
  virtual Opened createExclusive(const std::string& hostName) = 0;
  // Removes the directory entry under the name (a file, not what a link points to).
  virtual HostError remove(const std::string& hostName) = 0;
  // Returns once the directory that holds the named entry is on the device, so that a file
  // created in it is found again after a power cut.
  virtual HostError flushDirectoryOf(const std::string& hostName) = 0;

  // The host's own words for the cause of its most recent refusal, as the user is to read them;
  // empty when it gave none. Asked for only after a refusal, never on the way of a transfer that
  // went well.
  virtual std::string lastRefusalReason() = 0;
};

}  // namespace morvanel
