#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/undo_file_format.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

// The undo file a repair keeps (doc/undo-file.md), written through the host's files as the
// first walk goes: nothing of it is held in memory but the entry being written and the running
// checksum. The repair then reads its entries back one by one, in the order of its writes, to
// check each write against the entry made for it.
//
// Every refusal of the host once the file is created raises the Failure of its cause; none is
// 53, which the flow's handler would take for a notes file not found.
class UndoJournal {
 public:
  // What creating the file gives: the journal, or nothing and the host's reason for the
  // refusal.
  struct Creation {
    std::unique_ptr<UndoJournal> journal;
    std::string refusal;
  };

  // Creates the file under the host name (it must not exist) and writes its opening.
  static Creation create(HostFiles& host, const std::string& hostName);

  ~UndoJournal();  // closes the file, complete or not
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  const std::string& hostName() const { return hostName_; }

  // Written by the first walk, in this order.
  void writeHeader(std::string_view notesPath, std::uint64_t notesLength);
  void append(const undo::Entry& entry);
  // The trailer, then the state complete, each flushed to the device with the directory.
  void complete();
  bool isComplete() const { return complete_; }

  // The repair's check before a write that changes a record: the write must be the next one
  // the file holds. Raises a Failure when it is not, or when the entry cannot be read back.
  void expectWrite(const undo::Entry& entry);
  // At the end of the repair: every entry must have been met by its write. Raises a Failure
  // for an entry left over.
  void expectNoMoreWrites() const;

  // Closes the file and removes it; for a file that was never completed.
  void discard();

 private:
  UndoJournal(HostFiles& host, std::string hostName, HostFiles::Handle handle);

  // Writes the bytes where the file ends so far, and adds them to the checksum.
  void writeNext(std::string_view bytes);
  void writeAt(std::uint64_t offset, std::string_view bytes);
  void flush();
  void close();

  HostFiles& host_;
  const std::string hostName_;
  HostFiles::Handle handle_;
  bool open_ = true;
  std::uint64_t length_ = 0;      // the bytes written so far, from the start
  std::uint64_t firstEntry_ = 0;  // where the entries begin, once the header is written
  std::uint32_t entries_ = 0;
  std::uint32_t met_ = 0;  // the entries the repair's writes have met so far
  undo::Checksum checksum_;
  bool complete_ = false;
};

}  // namespace morvanel
