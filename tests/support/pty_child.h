#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace morvanel::testing {

// The size of the pseudo-terminal a program under test gets: the screen it was made for.
inline constexpr int kTerminalRows = 25;
inline constexpr int kTerminalColumns = 80;

// Throws std::runtime_error naming the call and the system's reason (errno).
[[noreturn]] void failSystemCall(const std::string& what);

// A fresh 80 x 25 pseudo-terminal. The master side is non-blocking and closed on exec; the
// slave side is for the child. The caller closes both.
struct PseudoTerminalSides {
  int master = -1;
  int slave = -1;
};
PseudoTerminalSides openProgramTerminal();

// Writes every byte to a descriptor that may be non-blocking, waiting while it is full.
void writeAll(int fd, std::string_view bytes);

// A program to be started in a forked child: its arguments (the program's path first) and its
// working directory, with the caller's environment but the terminal's type and the locale fixed
// (TERM=xterm-256color, LANG=C.UTF-8), the same for every run. Everything is prepared before
// the fork, so that the child needs no allocation.
class ChildCommand {
 public:
  ChildCommand(std::vector<std::string> arguments, const std::filesystem::path& directory);
  ChildCommand(const ChildCommand&) = delete;
  ChildCommand& operator=(const ChildCommand&) = delete;

  // In the child, between fork and exec (only async-signal-safe calls): changes to the working
  // directory and becomes the program; exits with 126 when the directory cannot be entered and
  // 127 when the program cannot be run.
  [[noreturn]] void exec() const;

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
  std::string directory_;
};

}  // namespace morvanel::testing
