/*
 * Keeps a table of open files by number and moves fixed-length records between the host and string
 * variables bound to slices of a file's one record buffer. An open checks the name and number, has
 * the host resolve and open the file, and enters it in the table. bindFields then points variables
 * into the buffer, so a read changes what they yield without copying, and putRecord writes the
 * whole buffer back. When a host refusal ends in a failure, the operation is noted in
 * failedOperation_ before the failure is raised, for the caller to take. A file leaves the table
 * through release, which detaches its variables before the buffer is destroyed.
 */
#include "runtime/recordfile/record_files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "runtime/failuretrap/failure.h"
#include "runtime/recordfile/file_name.h"
#include "runtime/recordfile/host_refusals.h"

namespace morvanel {

// An entry of the open-file table. What every record read and write looks at comes first, so
// that it shares one cache line.
struct OpenFile {
  bool isRecordFile = false;
  HostFiles::Handle handle = 0;
  FileAccess access = FileAccess::kReadOnly;
  HostError accessRefusal = HostError::kNone;  // why the open fell back to less access
  // Stays 0 for a file opened by openForReading, whose buffer is therefore empty; 1 to 32767 for a
  // file of records.
  std::size_t recordLength = 0;
  bool writtenSinceFlush = false;  // bytes handed to the host that may not be on the device
  bool kept = false;               // kept from other programs by keepToThisProgram
  // Sized once, in enter, to recordLength. Bound variables hold raw pointers into it, so it must
  // not be resized or replaced while the file is open.
  std::string recordBuffer;
  std::string name;                     // the full name, normalised
  std::vector<StringVariable*> fields;  // every variable bound to the buffer
  std::string hostName;                 // the name the host opened it by
  std::string accessRefusalReason;      // the host's words for accessRefusal
};

namespace {

constexpr int kFirstFileNumber = 1;
// File numbers index openFileTable_ directly; its 256 entries cover 0 to 255, so a higher limit
// needs a larger table.
constexpr int kLastFileNumber = 255;
constexpr int kLongestRecord = 32767;

bool isFileNumber(int fileNumber) {
  return fileNumber >= kFirstFileNumber && fileNumber <= kLastFileNumber;
}

bool canRead(FileAccess access) {
  return access != FileAccess::kWriteOnly;
}
bool canWrite(FileAccess access) {
  return access != FileAccess::kReadOnly;
}

// Read-and-write access, then write-only, then read-only, for as long as it is the access that
// the host refuses. Returns the last refusal when none is granted.
HostError openWithFallback(HostFiles& host, const std::string& hostName, OpenFile& file) {
  // Stays kNone when read-and-write access is granted at once. For a read-only file the first two
  // attempts are refused and the third succeeds, so accessRefusal keeps the refusal of the
  // write-only attempt, which later decides the failure number of a putRecord.
  HostError refusal = HostError::kNone;
  for (FileAccess access :
       {FileAccess::kReadWrite, FileAccess::kWriteOnly, FileAccess::kReadOnly}) {
    const HostFiles::Opened opened = host.open(hostName, access);
    if (opened.error == HostError::kNone) {
      file.handle = opened.handle;
      file.access = access;
      file.accessRefusal = refusal;
      file.hostName = hostName;
      return HostError::kNone;
    }
    refusal = opened.error;
    // Asked for before the next attempt, because the host keeps the words of its most recent
    // refusal only.
    file.accessRefusalReason = host.lastRefusalReason();
    // A missing file, for one, stops here after the first attempt: less access would not help, and
    // openRecordFile needs to see kNotFound to create the file.
    if (!refusesAccess(refusal)) break;
  }
  return refusal;
}

void emptyFields(OpenFile& file) {
  std::vector<StringVariable*> fields;
  // The list is taken out of the file first: each assignment below calls unbind, which erases from
  // file.fields and would invalidate a loop running over that same vector.
  fields.swap(file.fields);
  for (StringVariable* field : fields)
    *field = std::string_view();
}

void checkRecordLength(int recordLength) {
  if (recordLength < 1 || recordLength > kLongestRecord) {
    raiseFailure(failure::kIllegalFunctionCall);
  }
}

}  // namespace

// Takes the variable out of its open file's list, which would otherwise keep a pointer to a
// destroyed object and write through it at the close.
StringVariable::~StringVariable() {
  unbind();
}

// Ends the binding without touching the record buffer: the bytes the field covered stay there and
// are still written by the next putRecord. To change the record through a field, use setFieldLeft.
StringVariable& StringVariable::operator=(std::string_view value) {
  if (value.empty()) {  // the flow's way to end a binding, once per individual
    unbind();
    own_.clear();
    return *this;
  }
  std::string copy(value);  // the value may be this very field's bytes
  unbind();
  own_ = std::move(copy);
  return *this;
}

// Leaves own_ alone. It is empty while a variable is bound, since bindFields clears it, so a
// variable that is only unbound reads as empty.
void StringVariable::unbind() {
  if (owner_ == nullptr) return;
  auto& fields = owner_->fields;
  fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
  owner_ = nullptr;
  bytes_ = nullptr;
  width_ = 0;
}

RecordFiles::RecordFiles(HostFiles& host) : host_(host) {}

RecordFiles::~RecordFiles() {
  for (int fileNumber = kFirstFileNumber; fileNumber <= kLastFileNumber; ++fileNumber) {
    // The result is dropped because a failure raised from a destructor would end the program.
    if (isOpen(fileNumber)) release(fileNumber);
  }
}

void RecordFiles::openForReading(std::string_view name, int fileNumber) {
  NormalName normal = checkOpening(name, fileNumber);
  std::string hostName = host_.resolve(normal.components);
  const HostFiles::Opened opened = host_.open(hostName, FileAccess::kReadOnly);
  if (opened.error != HostError::kNone) {
    failOpening(openForReadingFailure(opened.error), Operation::kOpen, fileNumber,
                std::move(hostName), opened.error);
  }
  // isRecordFile stays false and recordLength 0, so bindFields, getRecord and putRecord refuse
  // this file with kBadFileMode once their earlier checks pass.
  OpenFile file;
  file.handle = opened.handle;
  file.name = std::move(normal.fullName);
  file.hostName = std::move(hostName);
  enter(fileNumber, std::move(file));
}

void RecordFiles::openRecordFile(std::string_view name, int fileNumber, int recordLength,
                                 bool createWhenMissing) {
  NormalName normal = checkOpening(name, fileNumber);
  checkRecordLength(recordLength);
  const std::string hostName = host_.resolve(normal.components);
  OpenFile file;
  HostError refusal = openWithFallback(host_, hostName, file);
  // Only a missing file leads to a creation. A missing directory gives kPathNotFound and goes on
  // to the failure below.
  if (refusal == HostError::kNotFound) {
    if (!createWhenMissing) {
      failOpening(failure::kFileNotFound, Operation::kOpen, fileNumber, hostName, refusal);
    }
    const HostError created = host_.create(hostName);
    if (created != HostError::kNone) {
      failOpening(createFailure(created), Operation::kCreate, fileNumber, hostName, created);
    }
    // create closes the file again, so it has to be opened like an existing one. This is the last
    // attempt: if the file has vanished meanwhile, the check below raises the failure instead of
    // creating it again.
    refusal = openWithFallback(host_, hostName, file);
  }
  if (refusal != HostError::kNone) {
    failOpening(openRecordFileFailure(refusal), Operation::kOpen, fileNumber, hostName, refusal);
  }
  enterRecordFile(fileNumber, std::move(file), std::move(normal.fullName), recordLength);
}

// The host refuses no access here, so accessRefusalReason stays empty and a failing putRecord
// carries no words of the host's.
void RecordFiles::openRecordFileReadOnly(std::string_view name, int fileNumber, int recordLength) {
  NormalName normal = checkOpening(name, fileNumber);
  checkRecordLength(recordLength);
  std::string hostName = host_.resolve(normal.components);
  const HostFiles::Opened opened = host_.open(hostName, FileAccess::kReadOnly);
  if (opened.error != HostError::kNone) {
    failOpening(openRecordFileFailure(opened.error), Operation::kOpen, fileNumber,
                std::move(hostName), opened.error);
  }
  OpenFile file;
  file.handle = opened.handle;
  file.hostName = std::move(hostName);
  file.accessRefusal = HostError::kAccessDenied;  // writing is refused as for a read-only file
  enterRecordFile(fileNumber, std::move(file), std::move(normal.fullName), recordLength);
}

void RecordFiles::enterRecordFile(int fileNumber, OpenFile file, std::string fullName,
                                  int recordLength) {
  file.isRecordFile = true;
  file.name = std::move(fullName);
  file.recordLength = static_cast<std::size_t>(recordLength);
  enter(fileNumber, std::move(file));
}

// Runs before the host opens anything, so a failure raised here leaves no handle to close. The
// name is dealt with before the number: an empty name is reported even when the number is in use.
NormalName RecordFiles::checkOpening(std::string_view name, int fileNumber) {
  if (name.empty()) raiseFailure(failure::kBadFileNameOrNumber);
  NormalName normal = normaliseFileName(name, host_.currentDirectory());
  if (!isFileNumber(fileNumber)) raiseFailure(failure::kBadFileNameOrNumber);
  if (isOpen(fileNumber)) raiseFailure(failure::kFileAlreadyOpen);
  return normal;
}

void RecordFiles::enter(int fileNumber, OpenFile file) {
  // Copied out because file may already be moved from when the handler below has to close the
  // handle.
  const HostFiles::Handle handle = file.handle;
  try {
    auto entry = std::make_unique<OpenFile>(std::move(file));
    // Filled only once the entry is at its final address. A short std::string may keep its bytes
    // inside the object itself, so moving the entry after fields were bound could leave their
    // pointers dangling.
    entry->recordBuffer.assign(entry->recordLength, '\0');
    openFileTable_[fileNumber] = std::move(entry);
  } catch (const std::bad_alloc&) {
    host_.close(handle);
    raiseFailure(failure::kOutOfMemory);
  }
}

std::int32_t RecordFiles::fileLength(int fileNumber) {
  const HostFiles::Size size = host_.size(openEntry(fileNumber).handle);
  if (size.error != HostError::kNone) {
    failOperation(failure::kBadRecordNumber, Operation::kLength, fileNumber, 0,
                  reasonOf(size.error));
  }
  // The largest length that can be returned is 2147483647.
  if (size.bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    // A length the program cannot hold.
    failOperation(failure::kBadRecordNumber, Operation::kLength, fileNumber, 0,
                  "longer than 2 GiB");
  }
  return static_cast<std::int32_t>(size.bytes);
}

// Lays the items end to end from the start of the buffer: with a record length of 10, widths 4 and
// 6 take bytes 0 to 3 and 4 to 9, and a further width of 1 fails. Items before a failing one stay
// bound. Bindings made by earlier calls remain, so several variables may cover the same bytes.
void RecordFiles::bindFields(int fileNumber,
                             std::initializer_list<std::pair<int, StringVariable*>> items) {
  if (!isOpen(fileNumber) || !openFileTable_[fileNumber]->isRecordFile) {
    raiseFailure(failure::kBadFileMode);
  }
  OpenFile& file = *openFileTable_[fileNumber];
  std::size_t position = 0;
  for (const auto& [width, variable] : items) {
    if (width < 0) raiseFailure(failure::kIllegalFunctionCall);
    const auto bytes = static_cast<std::size_t>(width);
    // position never exceeds recordLength, so the unsigned subtraction cannot wrap around.
    if (bytes > file.recordLength - position) raiseFailure(failure::kFieldOverflow);
    // A variable bound to this very slice already stays as it is: giving up its binding and
    // binding it again would change nothing.
    const bool alreadyThere = variable->owner_ == &file &&
                              variable->bytes_ == file.recordBuffer.data() + position &&
                              variable->width_ == bytes;
    if (!alreadyThere) {
      variable->unbind();  // the present value is given up
      variable->own_.clear();
      // A width of 0 leaves the variable unbound and empty.
      if (bytes > 0) {
        variable->owner_ = &file;
        variable->bytes_ = file.recordBuffer.data() + position;
        variable->width_ = bytes;
        file.fields.push_back(variable);
      }
    }
    position += bytes;
  }
}

std::size_t RecordFiles::getRecordOutOfLine(int fileNumber, std::int32_t recordNumber) {
  return getRecord(fileNumber, recordNumber);
}

// Every check passes for nearly every read: they are made here at once, and the failure of the
// first that does not pass is raised out of line, so that this stays small enough to be inlined
// into the pass.
RecordFiles::RecordSlot RecordFiles::slotToRead(int fileNumber, std::int32_t recordNumber) {
  // These conditions must match the checks in refuseRead. A condition added here alone would be
  // reported there as missing read access.
  if (recordNumber > 0 && isFileNumber(fileNumber)) {
    OpenFile* const file = openFileTable_[fileNumber].get();
    if (file != nullptr && file->isRecordFile && canRead(file->access)) {
      const std::uint64_t offset =
          static_cast<std::uint64_t>(recordNumber - 1) * file->recordLength;
      // Only the record's first byte has to lie within 32 bits; the record itself may run past
      // that.
      if (offset <= std::numeric_limits<std::uint32_t>::max()) {
        return {file->handle, offset, std::span<char>(file->recordBuffer)};
      }
    }
  }
  refuseRead(fileNumber, recordNumber);
}

// The checks of a read in their order; one of them fails.
void RecordFiles::refuseRead(int fileNumber, std::int32_t recordNumber) {
  // The record number is checked before the file, so record 0 of a file that is not open raises
  // kBadRecordNumber, with an empty host name.
  checkRecordNumber(Operation::kRead, fileNumber, recordNumber);
  OpenFile& file = recordFileEntry(fileNumber);
  offsetOf(Operation::kRead, fileNumber, recordNumber, file.recordLength);
  // With the checks above passed, the one condition of slotToRead left to fail is canRead: the
  // file was opened for writing only.
  failOperation(missingAccessFailure(file.accessRefusal), Operation::kRead, fileNumber,
                recordNumber, file.accessRefusalReason);
}

std::size_t RecordFiles::finishShortRead(int fileNumber, const RecordSlot& slot,
                                         const HostFiles::Transferred& read) {
  // What did not arrive, past the end of the file or cut short by a refusal, reads as NUL.
  const std::size_t arrived = std::min(read.count, slot.buffer.size());
  // Without this the bytes of the record read before would show through in the bound fields. With
  // a length of 128 and 40 bytes arrived, bytes 40 to 127 become NUL. It comes before the error
  // check, so a refused read leaves no old bytes either.
  std::fill(slot.buffer.begin() + static_cast<std::ptrdiff_t>(arrived), slot.buffer.end(), '\0');
  if (read.error != HostError::kNone) {
    // Works the number back from the slot: offset 256 with a length of 128 gives 256 / 128 + 1 =
    // 3. The length is at least 1 for a file of records, so the division is defined.
    const auto recordNumber = static_cast<std::int32_t>(slot.offset / slot.buffer.size() + 1);
    failOperation(transferFailure(read.error), Operation::kRead, fileNumber, recordNumber,
                  reasonOf(read.error));
  }
  return arrived;
}

void RecordFiles::putRecord(int fileNumber, std::int32_t recordNumber) {
  checkRecordNumber(Operation::kWrite, fileNumber, recordNumber);
  OpenFile& file = recordFileEntry(fileNumber);
  const std::uint64_t offset =
      offsetOf(Operation::kWrite, fileNumber, recordNumber, file.recordLength);
  if (!canWrite(file.access)) {
    failOperation(missingAccessFailure(file.accessRefusal), Operation::kWrite, fileNumber,
                  recordNumber, file.accessRefusalReason);
  }
  const HostFiles::Transferred written =
      host_.writeAt(file.handle, offset, std::span<const char>(file.recordBuffer));
  // Set before any failure is raised, as even a write cut short has handed bytes to the host that
  // still need a flush.
  if (written.count > 0) file.writtenSinceFlush = true;
  // A short count without an error is also taken as a full disk. Either way the file is closed,
  // its number is free and its bound fields are empty when the failure reaches the caller.
  const bool diskFull = written.error == HostError::kDiskFull ||
                        (written.error == HostError::kNone && written.count < file.recordLength);
  if (diskFull) {
    // Noted before the file is released: the release's own calls would overwrite the reason.
    std::string reason = reasonOf(written.error);
    std::string hostName = file.hostName;
    release(fileNumber);  // whatever the close says, the disk full is what the program learns
    // Filled in here rather than by failOperation, which looks the host name up by file number and
    // would find the number already free.
    failedOperation_ = FailedFileOperation{Operation::kWrite, fileNumber, std::move(hostName),
                                           recordNumber, std::move(reason)};
    raiseFailure(failure::kDiskFull);
  }
  // Must come before the general case: transferFailure gives the same number for this error, but
  // the failure would name the file written even when another kept file was the one let go.
  if (written.error == HostError::kNoLongerKept) failKeepingEnded(fileNumber, recordNumber);
  if (written.error != HostError::kNone) {
    failOperation(transferFailure(written.error), Operation::kWrite, fileNumber, recordNumber,
                  reasonOf(written.error));
  }
}

// A putRecord made after a refused flush sets the mark again, so the next flushFile does ask the
// host.
void RecordFiles::flushFile(int fileNumber) {
  OpenFile& file = openEntry(fileNumber);
  if (!file.writtenSinceFlush) return;
  // Once refused, a flush is not tried again: the host may since count the lost bytes as on
  // the device, and a second answer would say they are.
  file.writtenSinceFlush = false;
  const HostError error = host_.flush(file.handle);
  if (error != HostError::kNone) {
    failOperation(flushFailure(error), Operation::kFlush, fileNumber, 0, reasonOf(error));
  }
}

std::optional<KeepingRefusal> RecordFiles::keepToThisProgram(int fileNumber, Keeping keeping,
                                                             OpenElsewhere openElsewhere) {
  OpenFile& file = openEntry(fileNumber);
  const HostError error = host_.keepToThisProgram(file.handle, keeping);
  // Read by failKeepingEnded, to tell files that lost their keeping from files that were never
  // kept.
  file.kept = error == HostError::kNone;
  if (error == HostError::kNone) return std::nullopt;
  const bool otherOpen = error == HostError::kLockedOrShared;
  if (otherOpen && openElsewhere == OpenElsewhere::kFails) {
    failOperation(failure::kPermissionDenied, Operation::kKeep, fileNumber);
  }
  return KeepingRefusal{otherOpen, file.hostName, otherOpen ? std::string() : reasonOf(error)};
}

// Overwrites the variable in place and keeps its width: in a field of 5, "AB" becomes "AB" and
// three spaces, and "ABCDEFG" becomes "ABCDE". An unbound variable keeps its present size, so an
// empty one stays empty. A bound field changes only the buffer; putRecord takes it to the file.
void RecordFiles::setFieldLeft(StringVariable& variable, std::string_view source) {
  char* target = variable.owner_ != nullptr ? variable.bytes_ : variable.own_.data();
  const std::size_t width = variable.size();
  const std::size_t copied = std::min(source.size(), width);
  std::memmove(target, source.data(), copied);  // the source may overlap the field
  std::memset(target + copied, ' ', width - copied);
}

// Numbers that are not open are passed over, so a number listed twice does no harm. The first
// refused close raises at once and leaves the files after it open.
void RecordFiles::closeFile(std::initializer_list<int> fileNumbers) {
  if (fileNumbers.size() == 0) {
    for (int fileNumber = kFirstFileNumber; fileNumber <= kLastFileNumber; ++fileNumber) {
      if (isOpen(fileNumber)) closeOpenFile(fileNumber);
    }
    return;
  }
  for (int fileNumber : fileNumbers) {
    if (isOpen(fileNumber)) closeOpenFile(fileNumber);
  }
}

void RecordFiles::closeOpenFile(int fileNumber) {
  // Copied before release destroys the entry, for the failure to name the file.
  std::string hostName = openFileTable_[fileNumber]->hostName;
  const HostError error = release(fileNumber);
  if (error != HostError::kNone) {
    failOpening(transferFailure(error), Operation::kClose, fileNumber, std::move(hostName), error);
  }
}

// The reference points into the table entry and is valid only until the file is closed.
const std::string& RecordFiles::hostName(int fileNumber) {
  return openEntry(fileNumber).hostName;
}

bool RecordFiles::isOpen(int fileNumber) const {
  return isFileNumber(fileNumber) && openFileTable_[fileNumber] != nullptr;
}

void RecordFiles::failOperation(std::uint16_t number, Operation operation, int fileNumber,
                                std::int32_t recordNumber, std::string_view hostReason) {
  std::string hostName = isOpen(fileNumber) ? openFileTable_[fileNumber]->hostName : "";
  failedOperation_ = FailedFileOperation{operation, fileNumber, std::move(hostName), recordNumber,
                                         std::string(hostReason)};
  raiseFailure(number);
}

// For operations on a file that has no table entry, not yet entered or already released, so the
// caller passes the host name. No other host call may come between the refusal and this one, or
// the reason would be lost.
void RecordFiles::failOpening(std::uint16_t number, Operation operation, int fileNumber,
                              std::string hostName, HostError refusal) {
  failedOperation_ =
      FailedFileOperation{operation, fileNumber,        std::move(hostName),
                          0,         reasonOf(refusal), refusal == HostError::kLockedOrShared};
  raiseFailure(number);
}

// Names the file written if its own keeping has ended, otherwise the lowest-numbered kept file
// whose keeping has. If a write to file 3 is refused while 3 is still kept and 1 is not any more,
// the failure names 1, with the record number of the write to 3.
void RecordFiles::failKeepingEnded(int fileNumber, std::int32_t recordNumber) {
  int ended = fileNumber;
  if (host_.isStillKept(openFileTable_[fileNumber]->handle)) {
    for (int other = kFirstFileNumber; other <= kLastFileNumber; ++other) {
      const OpenFile* file = openFileTable_[other].get();
      // isStillKept is also false for a file never kept, so without the test of kept an ordinary
      // open file could be blamed.
      if (file != nullptr && file->kept && !host_.isStillKept(file->handle)) {
        ended = other;
        break;
      }
    }
  }
  failedOperation_ = FailedFileOperation{Operation::kKeepingEnded, ended,
                                         openFileTable_[ended]->hostName, recordNumber, ""};
  raiseFailure(failure::kPermissionDenied);
}

void RecordFiles::checkRecordNumber(Operation operation, int fileNumber,
                                    std::int32_t recordNumber) {
  if (recordNumber <= 0)
    failOperation(failure::kBadRecordNumber, operation, fileNumber, recordNumber);
}

// The record's offset, which must fit in 32 bits unsigned.
std::uint64_t RecordFiles::offsetOf(Operation operation, int fileNumber, std::int32_t recordNumber,
                                    std::size_t recordLength) {
  // Must agree with the calculation in slotToRead. With a length of 128, record 33554432 starts at
  // 4294967168 and passes; record 33554433 would start at 4294967296 and is refused.
  const std::uint64_t offset = static_cast<std::uint64_t>(recordNumber - 1) * recordLength;
  if (offset > std::numeric_limits<std::uint32_t>::max()) {
    failOperation(failure::kBadRecordNumber, operation, fileNumber, recordNumber);
  }
  return offset;
}

OpenFile& RecordFiles::openEntry(int fileNumber) {
  if (!isOpen(fileNumber)) raiseFailure(failure::kBadFileNameOrNumber);
  return *openFileTable_[fileNumber];
}

OpenFile& RecordFiles::recordFileEntry(int fileNumber) {
  OpenFile& file = openEntry(fileNumber);
  if (!file.isRecordFile) raiseFailure(failure::kBadFileMode);
  return file;
}

// The number must be open, as the entry is used unchecked. Moving the entry out frees the number
// first; the variables are detached while the buffer still exists, and the flush needs the handle
// before the close gives it up. The result of the flush is dropped and only that of the close
// returned.
HostError RecordFiles::release(int fileNumber) {
  const std::unique_ptr<OpenFile> file = std::move(openFileTable_[fileNumber]);
  emptyFields(*file);
  // Every end closes its files here: what was put reaches the device as far as it can.
  if (file->writtenSinceFlush) host_.flush(file->handle);
  return host_.close(file->handle);
}

}  // namespace morvanel
