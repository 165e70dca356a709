/*
 * Runs a program over two pipes and a scratch file. Output gathers in one growing buffer, filled
 * only while a wait or the final drain is reading. Successive waits move a mark through that
 * buffer, so a dialogue is checked in order. Ending closes the input, drains the output, then
 * collects the status and the error file.
 */
#include "e2e/piped_program.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace morvanel::e2e {

PipedProgram::PipedProgram(const std::filesystem::path& directory,
                           const std::vector<std::string>& arguments,
                           const std::function<void()>& inChild,
                           const std::filesystem::path& program) {
  int input[2];
  int output[2];
  // Close-on-exec matters here: a program that inherited the write end of its own input would
  // never read end of file.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipes for the program");
  }
  const std::filesystem::path errors = errorsDirectory_.path() / "errors";
  const int errorsFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  process_ = startDetached(directory, arguments, {input[0], output[1], errorsFd}, inChild, program);
  ::close(input[0]);
  ::close(output[1]);
  ::close(errorsFd);
  inputEnd_ = input[1];
  outputEnd_ = output[0];
}

PipedProgram::~PipedProgram() {
  if (process_ > 0) awaitEnd();
  if (outputEnd_ >= 0) ::close(outputEnd_);
}

// False covers a timeout, an error and end of file alike.
bool PipedProgram::readSome(int timeoutMs) {
  pollfd readable{outputEnd_, POLLIN, 0};
  if (::poll(&readable, 1, timeoutMs) <= 0) return false;
  char bytes[4096];
  const ssize_t count = ::read(outputEnd_, bytes, sizeof bytes);
  if (count <= 0) return false;
  output_.append(bytes, static_cast<std::size_t>(count));
  return true;
}

bool PipedProgram::waitForOutput(std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    const std::size_t found = output_.find(text, seen_);
    if (found != std::string::npos) {
      // A later wait cannot match the same text again: a 3-byte match at 10 leaves the mark at 13.
      seen_ = found + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Each read gets only the time left, so steady output cannot extend the deadline.
    if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
  }
}

void PipedProgram::answer(std::string_view bytes) {
  if (inputEnd_ < 0) return;
  [[maybe_unused]] const auto written = ::write(inputEnd_, bytes.data(), bytes.size());
}

void PipedProgram::closeInput() {
  if (inputEnd_ >= 0) ::close(inputEnd_);
  inputEnd_ = -1;
}

std::optional<ExitStatus> PipedProgram::awaitEnd() {
  closeInput();
  // Read to the end of the output first: a program writing a full pipe would never end.
  while (readSome(static_cast<int>(kDeadline.count()))) {
  }
  const std::optional<ExitStatus> status = e2e::awaitEnd(process_);
  // Keeps the destructor from waiting a second time.
  process_ = -1;
  errors_ = readFile(errorsDirectory_.path() / "errors");
  return status;
}

}  // namespace morvanel::e2e
