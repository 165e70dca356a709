#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/recordfile/file_name.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

struct OpenFile;

// The file operation the record files were carrying out when they last raised a failure, in the
// host's terms, so that the program can tell the user what went wrong and where.
struct FailedFileOperation {
  // kKeep: keeping the file to the program, refused because another program has it open.
  // kKeepingEnded: a write refused because the file, kept to the program, was let to another
  // program that asked for it meanwhile; the record is the write's.
  enum class Operation {
    kOpen,
    kCreate,
    kLength,
    kRead,
    kWrite,
    kFlush,
    kClose,
    kKeep,
    kKeepingEnded
  };

  Operation operation;
  int fileNumber;
  std::string hostName;           // the file's full name on the host; empty when it had none yet
  std::int32_t recordNumber;      // a read or write: the record; 0 otherwise
  std::string hostReason;         // the host's own words for its refusal; empty when it gave none
  bool byAnotherProgram = false;  // the host named another program's lock or lease as the cause
};

// What another program that has a file open means when the file is to be kept to this one: one
// open for writing, or any open when the file is to be kept whole.
enum class OpenElsewhere {
  kFails,   // a failure: the run would write, and must not while the other program has it
  kIsTold,  // returned, for the program to tell: the run writes nothing
};

// An open file that keepToThisProgram could not keep from other programs, for the program to
// tell once its run is over.
struct KeepingRefusal {
  bool openForWritingElsewhere;  // shared with readers, and another program has it for writing
  std::string hostName;
  std::string hostReason;  // otherwise: the host's words for why it is not known
};

// A string variable of the program that can be bound, as a field, to a slice of a record
// buffer. While bound, reading it yields the buffer's bytes as they stand; an ordinary
// assignment ends the binding and gives it its own copy.
class StringVariable {
 public:
  StringVariable() = default;
  StringVariable(const StringVariable&) = delete;
  StringVariable& operator=(const StringVariable&) = delete;
  ~StringVariable();

  StringVariable& operator=(std::string_view value);  // ends a binding
  std::string_view view() const {
    return owner_ != nullptr ? std::string_view(bytes_, width_) : std::string_view(own_);
  }
  std::string value() const { return std::string(view()); }
  std::size_t size() const { return view().size(); }
  bool isBound() const { return owner_ != nullptr; }

 private:
  friend class RecordFiles;
  void unbind();

  std::string own_;
  OpenFile* owner_ = nullptr;  // the open file whose buffer holds this field
  char* bytes_ = nullptr;      // the field's first byte in that buffer
  std::size_t width_ = 0;
};

// The program's only way to its files: files opened under file numbers 1 to 255, for reading
// or as files of fixed-length records read and written whole through one record buffer.
// Every failure is raised as Failure with its number; nothing returns an error.
class RecordFiles {
 public:
  explicit RecordFiles(HostFiles& host);
  ~RecordFiles();  // closes whatever is still open, silently
  RecordFiles(const RecordFiles&) = delete;
  RecordFiles& operator=(const RecordFiles&) = delete;

  void openForReading(std::string_view name, int fileNumber);
  // createWhenMissing false: a missing file raises 53 and nothing is created.
  void openRecordFile(std::string_view name, int fileNumber, int recordLength,
                      bool createWhenMissing = true);
  // An existing file as a file of records that can only be read: nothing is created, no other
  // access is tried, and putRecord on it fails.
  void openRecordFileReadOnly(std::string_view name, int fileNumber, int recordLength);
  std::int32_t fileLength(int fileNumber);
  void bindFields(int fileNumber, std::initializer_list<std::pair<int, StringVariable*>> items);
  // Returns how many of the record's bytes came from the file (fewer than the record length
  // for a record partly or wholly past the end; the rest of the buffer is NUL).
  std::size_t getRecord(int fileNumber, std::int32_t recordNumber) {
    const RecordSlot slot = slotToRead(fileNumber, recordNumber);
    const HostFiles::Transferred read = host_.readAt(slot.handle, slot.offset, slot.buffer);
    if (read.count >= slot.buffer.size() && read.error == HostError::kNone) {
      return slot.buffer.size();
    }
    return finishShortRead(fileNumber, slot, read);
  }
  // The same read, never inlined: for reads that must not crowd the hot ones out of inlining.
  [[gnu::noinline]] std::size_t getRecordOutOfLine(int fileNumber, std::int32_t recordNumber);
  void putRecord(int fileNumber, std::int32_t recordNumber);
  // Has the records put since the file's last flush reach the device; does nothing when none
  // was put. A refusal raises 61 for a full disk, 70 for a medium that cannot be written and 57
  // for any other cause; the records stay put, and the file is not flushed again at its close.
  void flushFile(int fileNumber);
  static void setFieldLeft(StringVariable& variable, std::string_view source);
  // Keeps the open file from other programs as asked until it is closed; it must be the only
  // open of the file. Another program that has it open raises 70, and nothing is kept, when
  // `openElsewhere` says so. Any other refusal leaves the file as it was opened, and is returned.
  // From then on a putRecord made after another program was let in to a kept file raises 70 and
  // writes nothing.
  std::optional<KeepingRefusal> keepToThisProgram(int fileNumber, Keeping keeping,
                                                  OpenElsewhere openElsewhere);
  // An empty list closes every open file. A close that fails frees its number and raises. A
  // file with records put since its last flush is flushed first, whatever the flush says.
  void closeFile(std::initializer_list<int> fileNumbers);
  void closeAll() { closeFile({}); }

  bool isOpen(int fileNumber) const;
  // The host's absolute name of the open file, as its name resolved when it was opened; 52
  // when the number is not open.
  const std::string& hostName(int fileNumber);

  // The operation behind the failure raised last, if that was a file operation's; it is
  // forgotten as it is taken, so that a later failure of another kind cannot carry it.
  std::optional<FailedFileOperation> takeFailedOperation() {
    return std::exchange(failedOperation_, std::nullopt);
  }

 private:
  using Operation = FailedFileOperation::Operation;
  // Remembers the operation that failed, on the file by its number when that is open (its host
  // name) or by the host name given, and raises the failure. Out of line and cold, so that the
  // record reads that can call them stay small enough to be inlined into the pass.
  [[noreturn, gnu::cold, gnu::noinline]] void failOperation(std::uint16_t number,
                                                            Operation operation, int fileNumber,
                                                            std::int32_t recordNumber = 0,
                                                            std::string_view hostReason = {});
  [[noreturn, gnu::cold, gnu::noinline]] void failOpening(std::uint16_t number, Operation operation,
                                                          int fileNumber, std::string hostName,
                                                          HostError refusal);
  // A write refused because a kept file was let to another program: the failure names that file,
  // the one written when it is among them.
  [[noreturn, gnu::cold, gnu::noinline]] void failKeepingEnded(int fileNumber,
                                                               std::int32_t recordNumber);
  // The host's words for the refusal it has just given.
  std::string reasonOf(HostError error) {
    return error == HostError::kNone ? std::string() : host_.lastRefusalReason();
  }
  void checkRecordNumber(Operation operation, int fileNumber, std::int32_t recordNumber);
  std::uint64_t offsetOf(Operation operation, int fileNumber, std::int32_t recordNumber,
                         std::size_t recordLength);

  // The checks of an opening up to the host's part: the name, the number, the number in use.
  NormalName checkOpening(std::string_view name, int fileNumber);
  // The entry with its NUL record buffer; 7 when there is no room for it.
  void enter(int fileNumber, OpenFile file);
  // The opened file entered as a file of records of the length given.
  void enterRecordFile(int fileNumber, OpenFile file, std::string fullName, int recordLength);
  OpenFile& openEntry(int fileNumber);        // 52 when the number is not open
  OpenFile& recordFileEntry(int fileNumber);  // 52 when not open, 54 when open for reading

  // Where a record is read. getRecord is inline, so that the return from the host's read, the
  // one every record costs, goes straight back to the caller: the checks before the read and
  // the short read after it stay out of line.
  struct RecordSlot {
    HostFiles::Handle handle;
    std::uint64_t offset;
    std::span<char> buffer;
  };
  // Every check of getRecord before the read, in its order; the failures it raises.
  RecordSlot slotToRead(int fileNumber, std::int32_t recordNumber);
  // Raises the failure of the first check of a read that does not pass.
  [[noreturn, gnu::cold, gnu::noinline]] void refuseRead(int fileNumber, std::int32_t recordNumber);
  // What did not arrive reads as NUL; a refused read raises its failure.
  std::size_t finishShortRead(int fileNumber, const RecordSlot& slot,
                              const HostFiles::Transferred& read);
  // Closes the open file; a refused close raises its failure once the number is free.
  void closeOpenFile(int fileNumber);
  // Frees the number and empties its fields, then has the host close the file.
  HostError release(int fileNumber);

  HostFiles& host_;
  // Indexed by file number; entry 0 stays empty.
  std::array<std::unique_ptr<OpenFile>, 256> openFileTable_;
  std::optional<FailedFileOperation> failedOperation_;
};

}  // namespace morvanel
