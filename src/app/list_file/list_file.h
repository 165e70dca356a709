#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/user_files/created_file.h"
#include "app/user_files/pass_text_file.h"
#include "app/user_files/shown_bytes.h"
#include "runtime/recordfile/host_files.h"

namespace morvanel {

// Whose writes the list file lists: the repair's, or those a repair would make, for the check.
enum class ListedWrites { kMade, kWouldBeMade };

// The list file of -l FILE: every write of the pass that changes a notes record, and the bytes it
// removes, or would remove, in the order of the writes. UTF-8 text with LF line ends, written as
// the pass goes through one buffer:
//
//   Notes records changed in /home/ann/paf/NOTES2.DAT
//
//   notes record 3, RIN 2: removed "stray"
//
// The file is created before the run; its first line once the pass begins; at the pass's good
// end, before the run says it is done, the file on the device with its directory. After the
// run, it is settled as every file the pass writes for the user is
// (user_files/pass_text_file.h).
class ListFile {
 public:
  struct Creation {
    std::unique_ptr<ListFile> file;
    std::string refusal;  // the host's reason when the file could not be created
  };
  static Creation create(HostFiles& host, const std::string& hostName, AppendCp437Text appendText,
                         std::size_t bufferBytes = CreatedFile::kBufferBytes);

  const std::string& hostName() const { return file_.hostName(); }

  // By the pass, in this order. The first line, naming the notes file by its full path, in the
  // words of the run chosen once: what it changes, or what a repair would change.
  void begin(std::string_view notesPath, ListedWrites writes);
  // One write that changes the record: the bytes it removes, shown as the undo listing shows
  // them.
  void addWrite(std::int32_t recordNumber, std::int32_t rin, std::string_view removed);
  // The pass ended well: all of it on the device.
  void complete() { file_.complete(); }

  // After the run, whichever way it ended (PassTextFile::settle).
  std::optional<std::string> settle();

  // What the last Failure the file raised was about, once.
  std::optional<std::string> takeFailure() { return file_.takeFailure(); }

 private:
  ListFile(std::unique_ptr<CreatedFile> file, AppendCp437Text appendText)
      : file_(std::move(file)), appendText_(appendText) {}

  PassTextFile file_;
  const AppendCp437Text appendText_;
  std::string_view removing_;  // the word before each write's bytes, chosen at the beginning
};

}  // namespace morvanel
