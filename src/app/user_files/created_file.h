#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/recordfile/host_files.h"

namespace morvanel {

// A file the program creates because the user named it (the undo file, the broken-notes file):
// created new under the name (never over a file, a symbolic link under the name counting as
// one), readable and writable by its owner alone; written from its start, through a buffer that
// goes to the host once full; flushed to the device with its directory; removed again, its
// directory flushed, after a run that ended before the file was of use.
//
// Every refusal of the host once the file is created raises the Failure of its cause, none of
// them 53 (which the flow's handler would take for a notes file not found), and keeps what it was
// about in words for the user, named by `kind` ("the undo file").
class CreatedFile {
 public:
  // What the file holds at most on its way to the host: one transfer for many pieces.
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  // The file, or nothing and the host's reason for refusing its creation.
  struct Creation {
    std::unique_ptr<CreatedFile> file;
    std::string refusal;
  };
  static Creation create(HostFiles& host, const std::string& hostName, std::string kind,
                         std::size_t bufferBytes = kBufferBytes);

  ~CreatedFile();  // closes the file
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;

  const std::string& hostName() const { return hostName_; }
  std::size_t bufferBytes() const { return bufferBytes_; }
  // The bytes appended so far, from the start.
  std::uint64_t length() const { return length_; }

  // Adds the bytes to the file's end; they go to the host once the buffer is full. Inline: the
  // undo file adds an entry for every record the repair changes.
  void append(std::string_view bytes) {
    toWrite_.append(bytes);
    length_ += bytes.size();
    if (toWrite_.size() >= bufferBytes_) writeOut();
  }
  // Hands what the buffer holds to the host.
  void writeOut();
  // Writes the bytes at the offset at once, past the buffer.
  void writeAt(std::uint64_t offset, std::string_view bytes);
  // Reads what was written; the caller judges a read cut short.
  HostFiles::Transferred readAt(std::uint64_t offset, std::span<char> bytes);
  // What has reached the host is on the device.
  void flush();
  // The file's directory entry is on the device: the file is found again after a power cut.
  void flushDirectory();

  // Closes the file, removes it and flushes its directory. Nothing when the file is gone (or was
  // gone already); else the line for the standard error that says it is left, without its
  // newline: "morvanel: FILE: could not remove the KIND that was never completed: REASON".
  std::optional<std::string> discard();

  // Raises the failure, keeping what it is about: "FILE: DOING: REASON", the host's reason for
  // its last refusal, or the failure's own message when it gave none (hostRefused false: a
  // transfer cut short without a refusal).
  [[noreturn]] void fail(std::uint16_t number, std::string_view doing, bool hostRefused = true);
  [[noreturn]] void failWithReason(std::uint16_t number, std::string_view doing,
                                   std::string_view reason);
  // Raises the failure, keeping the words given for it.
  [[noreturn]] void failInWords(std::uint16_t number, std::string words);

  // What the last Failure the file raised was about, once; nothing when it raised none since.
  std::optional<std::string> takeFailure() { return std::exchange(failure_, std::nullopt); }

 private:
  CreatedFile(HostFiles& host, std::string hostName, std::string kind, HostFiles::Handle handle,
              std::size_t bufferBytes);
  void close();

  HostFiles& host_;
  const std::string hostName_;
  const std::string kind_;
  HostFiles::Handle handle_;
  const std::size_t bufferBytes_;
  bool open_ = true;
  std::string toWrite_;  // the file's last bytes, not yet handed to the host
  std::uint64_t length_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace morvanel
