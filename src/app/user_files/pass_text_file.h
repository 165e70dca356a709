#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/user_files/created_file.h"

namespace morvanel {

// A text file the pass writes for the user as it goes (the broken-notes file, the list file),
// through the buffer of the file created for it before the run: its first bytes once the pass
// begins; at the pass's good end, before the run says it is done, the whole file on the device
// with its directory.
//
// After the run (settle()), a file the pass never began is removed, and one the pass began but
// did not complete is flushed as far as it got, unless the file itself failed: a file that
// refused is not tried again. Every refusal of the host raises the Failure of its cause, with
// words for the cause line (takeFailure()).
class PassTextFile {
 public:
  explicit PassTextFile(std::unique_ptr<CreatedFile> file) : file_(std::move(file)) {}

  const std::string& hostName() const { return file_->hostName(); }

  // The pass has begun: the file's first bytes.
  void begin(std::string_view firstBytes);
  // Adds the bytes to the file's end; a refusal marks the file failed before it is raised.
  void write(std::string_view bytes);
  // The pass ended well: all of the file on the device, with its directory.
  void complete();

  // After the run, whichever way it ended. Nothing, or the line for the standard error (without
  // its newline) that says what could not be done; for a refused flush after an end it ends in
  // `notAllIn`, what the file may lack ("the chains named before the end may not all be in it").
  std::optional<std::string> settle(std::string_view notAllIn);

  // What the last Failure the file raised was about, once.
  std::optional<std::string> takeFailure() { return file_->takeFailure(); }

 private:
  void flushAll();

  std::unique_ptr<CreatedFile> file_;
  bool begun_ = false;
  bool complete_ = false;
  bool failed_ = false;
};

}  // namespace morvanel
