#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/undo/undo_file_format.h"
#include "app/user_files/created_file.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

// The undo file a repair keeps (doc/undo-file.md), written through the host's files as the
// first walk goes: nothing of it is held in memory but the running checksum and at most one
// buffer of bytes on their way to the file. The repair then reads its entries back, a buffer at
// a time, in the order of its writes, to check each write against the entry made for it.
//
// Every refusal of the host once the file is created raises the Failure of its cause; none is
// 53, which the flow's handler would take for a notes file not found.
class UndoJournal {
 public:
  // What creating the file gives: the journal, or nothing and the host's reason for the
  // refusal, and the line of discard() when the file created could not be removed again.
  struct Creation {
    std::unique_ptr<UndoJournal> journal;
    std::string refusal;
    std::optional<std::string> left;
  };

  // What the journal holds at most on its way to the file, and reads back at once: one
  // transfer for many entries.
  static constexpr std::size_t kBufferBytes = CreatedFile::kBufferBytes;

  // Creates the file under the host name (it must not exist) and writes its opening.
  static Creation create(HostFiles& host, const std::string& hostName,
                         std::size_t bufferBytes = kBufferBytes);

  const std::string& hostName() const { return file_->hostName(); }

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
  void expectNoMoreWrites();

  // Closes the file, removes it and flushes its directory, so that the file does not come back
  // after a power cut; for a file that was never completed. Nothing when the file is gone (or
  // was gone already); else the line for the standard error that says it is left, without its
  // newline.
  std::optional<std::string> discard() { return file_->discard(); }

  // What the last Failure the journal raised was about, in words for the user ("undo.mvu:
  // writing the undo file: No space left on device"), once; nothing when it raised none since.
  std::optional<std::string> takeFailure() { return file_->takeFailure(); }

 private:
  explicit UndoJournal(std::unique_ptr<CreatedFile> file) : file_(std::move(file)) {}

  // Adds the bytes to the file's end and to the checksum.
  void writeNext(std::string_view bytes);
  // The next entries from the one to be met, as many as the buffer takes.
  void readBackEntries();
  // A write of the repair that the first walk did not enter: another program changed the notes
  // file in between.
  [[noreturn]] void failUnentered(const undo::Entry& entry);

  std::unique_ptr<CreatedFile> file_;
  std::string readBack_;  // entries read back, from the entry readBackFirst_ on
  std::uint32_t readBackFirst_ = 0;
  std::uint64_t firstEntry_ = 0;  // where the entries begin, once the header is written
  std::uint32_t entries_ = 0;
  std::uint32_t met_ = 0;  // the entries the repair's writes have met so far
  undo::Checksum checksum_;
  bool complete_ = false;
};

}  // namespace morvanel
