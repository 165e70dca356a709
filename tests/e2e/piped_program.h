#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/morvanel_run.h"

namespace morvanel::e2e {

// The program with its standard input and output pipes to the test, as a front end or a script
// that answers what it reads has them, and its standard error a file: the test reads what the
// program writes as it writes it, and answers when it chooses.
class PipedProgram {
 public:
  PipedProgram(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
               const std::function<void()>& inChild = {},
               const std::filesystem::path& program = kProgram);
  ~PipedProgram();
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  // Reads the output until `text` stands in what came after the text waited for last, or until
  // the deadline; whether it came.
  bool waitForOutput(std::string_view text);
  void answer(std::string_view bytes);
  void closeInput();
  pid_t process() const { return process_; }
  // Waits for the end (the input closed first), then reads the rest of both outputs.
  std::optional<ExitStatus> awaitEnd();

  const std::string& output() const { return output_; }
  const std::string& errors() const { return errors_; }

 private:
  bool readSome(int timeoutMs);

  ScratchDirectory errorsDirectory_;
  pid_t process_ = -1;
  int inputEnd_ = -1;   // the end the test writes
  int outputEnd_ = -1;  // the end the test reads
  std::string output_;
  std::size_t seen_ = 0;  // the output up to here has been waited for
  std::string errors_;
};

}  // namespace morvanel::e2e
